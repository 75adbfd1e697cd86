#pragma once

// Parameter access for the benchmark programs: a mistyped ID ends the program with the ID's name
// (a figure measured with a setting missing would be wrong without a word).

#include "support/ParameterAccess.h"

#include <cstdio>
#include <cstdlib>

namespace vesk::bench
{

/** Sets a parameter's plain value with host notification; a missing ID prints its name and ends
    the program with exit code 2. */
template <typename Owner>
void setPlain (Owner& owner, const juce::String& id, float plain)
{
    if (! vesk::test::trySetPlain (owner, id, plain))
    {
        std::fprintf (stderr, "no parameter \"%s\"\n", id.toRawUTF8());
        std::fflush (stderr);
        std::exit (2);
    }
}

} // namespace vesk::bench
