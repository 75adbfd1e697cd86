/*
 * Makes engine pairs: it first takes in the pairs the pair maker has finished, then makes those
 * the arrangement runs that still do not exist.
 */
#include "RunningArrangement.h"

namespace vesk
{

void RunningArrangement::makeEnginePairs (bool multiResOn, int order, bool prepareNew, double sampleRate)
{
    pairMaker.adoptInto (engines, sampleRate, [this] (auto& e, int placeInPair)
                         { initialiseNewEngine (e, placeInPair); });

    engines.makePairsFor (multiResOn, order, [this, prepareNew, sampleRate] (auto* pair)
                          {
                              for (int i = 0; i < 2; ++i)
                              {
                                  // The loop index is the place in the pair, so the second engine
                                  // gets the offset sweep.
                                  initialiseNewEngine (pair[i], i);

                                  if (prepareNew)
                                      pair[i].prepare (sampleRate, 4.0, false);
                              } });
}

} // namespace vesk
