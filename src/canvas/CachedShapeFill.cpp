#include "canvas/CachedShapeFill.h"

namespace vesk
{

namespace
{
using SoftwareContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<juce::RenderingHelpers::SoftwareRendererSavedState>;
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using EdgeTableRegion = SoftwareState::EdgeTableRegionType;
using RectangleListRegion = SoftwareState::RectangleListRegionType;

/** The software renderer's current state: the context keeps its states in a protected member,
    reached here through a pointer to that member formed in a derived class. */
struct StateAccess : SoftwareContext
{
    static SoftwareState* currentState (juce::Graphics& g)
    {
        if (auto* context = dynamic_cast<SoftwareContext*> (&g.getInternalContext()))
            return (context->*(&StateAccess::stack)).operator->();

        return nullptr;
    }
};

bool sameRectangles (const juce::RectangleList<float>& a, const juce::RectangleList<float>& b) noexcept
{
    if (a.getNumRectangles() != b.getNumRectangles())
        return false;

    for (int i = 0; i < a.getNumRectangles(); ++i)
        if (a.getRectangle (i) != b.getRectangle (i))
            return false;

    return true;
}

/** Fills table, cut to the clip's bounds, in the state's fill, as the renderer fills a shape. */
void fillTable (SoftwareState& state, const juce::EdgeTable& table, juce::Rectangle<int> clipBounds)
{
    auto* region = new EdgeTableRegion (table);
    region->edgeTable.clipToRectangle (clipBounds);
    state.fillShape (*region, false);
}
} // namespace

void CachedShapeFill::fillPath (juce::Graphics& g, const juce::Path& path)
{
    reused = false;
    auto* state = StateAccess::currentState (g);

    if (state == nullptr)
    {
        g.fillPath (path);
        return;
    }

    // As Graphics::fillPath and the renderer's fillPath.
    if (state->clip == nullptr || path.isEmpty())
        return;

    const auto transform = state->transform.getTransformWith ({});
    const auto clipBounds = state->clip->getClipBounds();
    const auto shapeBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

    if (! shapeBounds.intersects (clipBounds))
        return;

    reused = table != nullptr && sourceRectangles.isEmpty() && left == clipBounds.getX() && right == clipBounds.getRight()
             && sourceTransform == transform && sourcePath == path;

    if (! reused)
    {
        // The shape's rows (one more each side), between the clip's left and right edges.
        const auto rows = juce::Rectangle<int>::leftTopRightBottom (clipBounds.getX(), shapeBounds.getY() - 1, clipBounds.getRight(), shapeBounds.getBottom() + 1);
        table = std::make_unique<juce::EdgeTable> (rows, path, transform);
        sourcePath = path;
        sourceRectangles.clear();
        sourceTransform = transform;
        left = clipBounds.getX();
        right = clipBounds.getRight();
    }

    fillTable (*state, *table, clipBounds);
}

void CachedShapeFill::fillRectangles (juce::Graphics& g, const juce::RectangleList<float>& rectangles)
{
    reused = false;
    auto* state = StateAccess::currentState (g);

    // As the renderer's fillRectList, whose rasterisation does not depend on the clip; one
    // rectangle, or a rotating transform, takes another way there.
    if (state == nullptr || rectangles.getNumRectangles() < 2 || state->transform.isRotated)
    {
        g.getInternalContext().fillRectList (rectangles);
        return;
    }

    if (state->clip == nullptr)
        return;

    const auto transform = state->transform.getTransform();
    reused = table != nullptr && sourcePath.isEmpty() && sourceTransform == transform && sameRectangles (sourceRectangles, rectangles);

    if (! reused)
    {
        juce::RectangleList<float> placed (rectangles);

        if (state->transform.isOnlyTranslated)
            placed.offsetAll (state->transform.offset.toFloat());
        else
            placed.transformAll (transform);

        table = std::make_unique<juce::EdgeTable> (placed);
        sourcePath.clear();
        sourceRectangles = rectangles;
        sourceTransform = transform;
    }

    fillTable (*state, *table, state->clip->getClipBounds());
}

void drawImageFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    auto* state = StateAccess::currentState (g);
    const auto* rectangles = state != nullptr ? dynamic_cast<const RectangleListRegion*> (state->clip.get()) : nullptr;

    if (rectangles == nullptr || ! image.isValid() || ! state->fillType.colour.isOpaque())
    {
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    // As the renderer's drawImage decides between a copy and a resampling.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit).getTransformToFit (image.getBounds().toFloat(), area);
    const auto t = state->transform.getTransformWith (placement);
    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);

    if (! SoftwareState::isOnlyTranslationAllowingError (t, 0.002f)
        || ! (state->interpolationQuality == juce::Graphics::lowResamplingQuality || ((tx | ty) & 224) == 0))
    {
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    tx = ((tx + 128) >> 8);
    ty = ((ty + 128) >> 8);
    const auto covered = juce::Rectangle<int> (tx, ty, image.getWidth(), image.getHeight()).getIntersection (state->getMaximumBounds());

    RectangleListRegion region (rectangles->clip);
    region.clip.clipTo (covered);

    if (! region.clip.isEmpty())
        region.renderImageUntransformed (*state, image, 255, tx, ty, false);
}

} // namespace vesk
