// Text buttons and toggle buttons of the editor: the body, outline and
// ornaments chosen by the button's style properties, and its caption.

#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/lookandfeel/DrawnText.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/TextSizePreference.h"

namespace
{
using P = velmor::ui::ThemePalette;
namespace sp = velmor::ui::styleProperty;

// Used in two ways: as the opacity of the layer around a disabled button's body or toggle, and as
// a plain alpha on the caption in drawButtonText, which has no layer.
constexpr float disabledOpacity = 0.38f;
constexpr float corner = 4.0f;
// Amounts for brighter() and darker(). Hover is applied before press, so a button pressed under
// the pointer gets both.
constexpr float hoverBrighten = 0.065f, pressDarken = 0.09f;

/** What decides a button's look, read once per drawing. */
struct ButtonLook
{
    // These flags are independent and several may be set at once, so each drawing step settles
    // precedence by the order of its tests.
    bool transparent, quiet, primary, destructive, power, fxRow, sourceRow;
    // over and down are already masked by enabled, so the painter can test them without asking
    // whether the button is enabled.
    bool on, over, down, enabled;
    bool useAnimatedAccent; // the default skin's gradient instead of a plain accent
    juce::Colour accent;

    bool isRow() const noexcept { return fxRow || sourceRow; }
    bool isLifted() const noexcept { return on || primary; }

    /** An alpha that depends on whether the button is pressed, hovered or resting. */
    float byState (float whenDown, float whenOver, float atRest) const noexcept
    {
        // Press outranks hover: byState (0.25f, 0.21f, 0.16f) gives 0.25 for a button pressed
        // under the pointer, 0.21 when only hovered and 0.16 at rest.
        return down ? whenDown : (over ? whenOver : atRest);
    }
};

// Both the background and the caption call build their look here, so the two passes follow the
// same rules about state and accent.
ButtonLook lookOf (const VelmoraLookAndFeel& lf, const juce::Button& button, bool highlighted, bool down)
{
    using velmor::ui::drawn::flag;
    ButtonLook look{};
    look.transparent = flag (button, sp::transparent);
    look.quiet = flag (button, sp::quiet) || flag (button, sp::chromeControl);
    look.primary = flag (button, sp::primaryAction);
    look.destructive = flag (button, sp::destructiveAction);
    look.power = flag (button, sp::power);
    look.fxRow = flag (button, sp::fxRow);
    look.sourceRow = flag (button, sp::sourceRow);
    look.enabled = button.isEnabled();
    look.on = button.getToggleState();
    // A disabled button may still be reported as highlighted or down; masking here keeps it in its
    // resting look.
    look.over = highlighted && look.enabled;
    look.down = down && look.enabled;
    look.accent = look.destructive ? lf.getPalette().colour (P::accent3) : lf.accentColourFor (button);
    // The gradient needs all four conditions. Destructive buttons keep their warning colour, an
    // explicit accent is respected, and a disabled button falls back to the plain accent.
    look.useAnimatedAccent =
        look.enabled && !look.destructive && !VelmoraLookAndFeel::hasExplicitAccent (button) && lf.getSkinIndex() == 0;
    return look;
}

/** Draws one button into one context; lives for one paint call. */
class ButtonPainter
{
public:
    // Body rectangle and focus state are worked out once here, so every step of the drawing shares
    // the same geometry.
    ButtonPainter (juce::Graphics& context, const VelmoraLookAndFeel& lookAndFeel, const juce::Button& b, ButtonLook l)
        : g (context)
        , lf (lookAndFeel)
        , palette (lookAndFeel.getPalette())
        , button (b)
        , look (l)
        , body (velmor::ui::layout::buttonBody (b.getLocalBounds()))
        , focusVisible (velmor::ui::style::hasVisibleKeyboardFocus (b, true))
    {
    }

    /** Everything of a text button but its caption. */
    void drawTextButtonBody()
    {
        // A transparent button leaves here without fill, ornaments or pressed line;
        // drawTransparentBody decides whether anything shows at all.
        if (look.transparent)
        {
            drawTransparentBody();
            drawFocusRing (body.reduced (1.0f));
            return;
        }
        // The order is back to front: fill, glow or wash, outline, pressed line, ornaments, focus
        // ring. The fills would cover the outline if they came after it.
        drawBodyFill();
        // bodyColour returns one flat colour and so cannot carry the gradient. For an animated
        // primary or switched-on button it returns the well colour, and the accent is laid over it
        // here: an animated primary button at rest gets the well plus the gradient at 0.16.
        if (look.isRow())
            drawRowGlow();
        else if (look.useAnimatedAccent && look.isLifted())
            fillAccent (body, look.byState (0.25f, 0.21f, look.primary ? 0.16f : (look.power ? 0.20f : 0.11f)));
        drawOutline();
        if (look.down)
            drawPressedLine();
        drawOrnaments();
        drawFocusRing (body.reduced (1.0f));
    }

    /** The tick box, its tick and the caption of a toggle button. */
    void drawToggle()
    {
        constexpr float boxCorner = 3.0f;
        constexpr float captionHeight = 12.0f;
        const auto bounds = button.getLocalBounds();
        const auto box = velmor::ui::layout::toggleBox (bounds);

        // When on, the fill is mostly see-through accent. brighter() and darker() keep the alpha,
        // so hover and press shift the tint without making the box more opaque.
        auto fill = look.on ? look.accent.withAlpha (0.22f) : palette.colour (P::well);
        if (look.over)
            fill = fill.brighter (hoverBrighten);
        if (look.down)
            fill = fill.darker (pressDarken);
        g.setColour (fill);
        g.fillRoundedRectangle (box, boxCorner);

        // setAccent leaves either a gradient or a colour as the current fill, and the outline
        // below is drawn with whichever was set last.
        if (look.on)
            setAccent (0.88f);
        else
            g.setColour (palette.colour (P::outline));
        g.drawRoundedRectangle (box, boxCorner, 1.0f);

        if (look.on)
            drawTick (box);

        const auto text = velmor::ui::translateText (button.getButtonText());
        g.setColour (palette.colour (look.on ? P::text : P::textSecondary));
        // The size follows the user's text scale: at a scale of 1.25 the 12 pixel caption becomes
        // 15.
        g.setFont (velmor::ui::localisedFont (captionHeight * velmor::ui::textScale(),
                                              look.on ? juce::Font::bold : juce::Font::plain));
        velmor::ui::drawDisplayText (g,
                                     text,
                                     velmor::ui::layout::toggleTextArea (bounds),
                                     velmor::ui::justificationForText (text, juce::Justification::centredLeft),
                                     1,
                                     velmor::ui::drawn::minimumHorizontalScale);
        // The ring surrounds the whole button, box and caption together, rather than the box
        // alone.
        drawFocusRing (bounds.toFloat().reduced (1.0f));
    }

private:
    /** The button's accent at an alpha: the animated gradient across the button when it animates, else plain. */
    void setAccent (float alpha)
    {
        // The gradient spans the full button whatever shape is filled next, so bar, dots, outline
        // and wash look like cut-outs of one continuous gradient. This only sets the context's
        // fill; call it directly before the drawing it is meant for.
        if (look.useAnimatedAccent)
            lf.setAccentFill (g, button, button.getLocalBounds().toFloat(), alpha, false);
        else
            g.setColour (look.accent.withAlpha (alpha));
    }

    void fillAccent (juce::Rectangle<float> area, float alpha)
    {
        // The accent remains the current fill afterwards, so the next step has to set its own
        // colour.
        setAccent (alpha);
        g.fillRoundedRectangle (area, corner);
    }

    /** A focus ring when the focus arrived by the keyboard; never on a disabled button. */
    void drawFocusRing (juce::Rectangle<float> area)
    {
        if (focusVisible && look.enabled)
            velmor::ui::drawFocusRing (g, area, palette, corner);
    }

    void drawTransparentBody()
    {
        // At rest there is nothing to draw. Hover or keyboard focus makes the body appear; a press
        // does not change it.
        if (!look.over && !focusVisible)
            return;
        // Hover outranks focus: fill and line use 0.12 and 0.42 under the pointer, 0.07 and 0.28
        // when only the focus shows the button.
        fillAccent (body, look.over ? 0.12f : 0.07f);
        setAccent (look.over ? 0.42f : 0.28f);
        g.drawRoundedRectangle (body, corner, 0.9f);
    }

    juce::Colour bodyColour() const
    {
        // The first matching kind wins. A row that is switched on therefore keeps its neutral fill
        // and shows its state through glow, outline and dots instead.
        juce::Colour fill;
        if (look.isRow())
            fill = palette.colour (P::well).interpolatedWith (palette.colour (P::raised),
                                                              look.fxRow && !look.on ? 0.32f : 0.62f);
        else if (look.primary)
            fill = look.useAnimatedAccent ? palette.colour (P::well)
                                          : look.accent.withAlpha (look.byState (0.25f, 0.21f, 0.16f));
        else if (look.destructive)
            fill = look.accent.withAlpha (look.byState (0.18f, 0.13f, 0.07f));
        else if (look.on)
            fill =
                look.useAnimatedAccent ? palette.colour (P::well) : look.accent.withAlpha (look.power ? 0.20f : 0.11f);
        else if (look.quiet)
            fill = palette.colour (P::well).withAlpha (look.over ? 0.54f : 0.25f);
        else
            fill = palette.colour (P::raised);

        // Primary and destructive buttons already express hover and press through the accent's
        // alpha, here or in the wash of drawTextButtonBody; shifting the brightness as well would
        // count the state twice.
        if (!look.primary && !look.destructive)
        {
            if (look.over)
                fill = fill.brighter (hoverBrighten);
            if (look.down)
                fill = fill.darker (pressDarken);
        }
        return fill;
    }

    /** The body, lit from above: a little brighter at the top edge, darker at the bottom. */
    void drawBodyFill()
    {
        const auto fill = bodyColour();
        // Lifted buttons get a stronger top light, 0.1 against 0.025. Both shifts keep the fill's
        // alpha, so a 0.16 accent tint stays at 0.16 from top to bottom.
        g.setGradientFill (juce::ColourGradient::vertical (
            fill.brighter (look.isLifted() ? 0.1f : 0.025f), body.getY(), fill.darker (0.1f), body.getBottom()));
        g.fillRoundedRectangle (body, corner);
    }

    /** The soft light a row button spreads from its status dots. */
    void drawRowGlow()
    {
        // An effect row that is off glows at 0.045, rising to 0.11 on hover; a source row that is
        // on goes from 0.34 to 0.405.
        const auto resting = look.on ? (look.sourceRow ? 0.34f : 0.30f) : (look.sourceRow ? 0.19f : 0.045f);
        const auto strength = resting + (look.over ? 0.065f : 0.0f);
        // The animated accent brings its own gradient, which cannot be combined with the radial
        // one below, so the row gets an even wash of the same strength.
        if (look.useAnimatedAccent)
        {
            fillAccent (body, strength);
            return;
        }
        constexpr float glowCentreX = 12.0f;  // the status dots
        constexpr float glowReach = 0.88f;    // of the width, where the glow has faded
        constexpr float glowShoulder = 0.38f; // where it is still at 0.68 of its strength
        const auto lit = look.accent.interpolatedWith (palette.colour (P::text), 0.12f);
        // The last argument makes this radial, with the distance between the two points as radius.
        // On a 200 by 30 body they lie 164 across and 30 down, so the radius is about 167 and the
        // glow has faded roughly 179 pixels from the left along the top edge.
        juce::ColourGradient glow (lit.withAlpha (strength),
                                   body.getX() + glowCentreX,
                                   body.getY(),
                                   look.accent.withAlpha (0.0f),
                                   body.getX() + glowReach * body.getWidth(),
                                   body.getBottom(),
                                   true);
        // The position is a fraction of the radius. With strength 0.30 and a radius of 167, the
        // alpha is still 0.204 about 63 pixels from the centre.
        glow.addColour (glowShoulder, look.accent.withAlpha (0.68f * strength));
        g.setGradientFill (glow);
        g.fillRoundedRectangle (body, corner);
    }

    juce::Colour outlineColour() const
    {
        // Later tests override earlier ones. A source row that is off has an accent line at 0.42
        // at rest, 0.58 on hover and 0.88 when pressed.
        auto outline = palette.colour (P::outline).withAlpha (look.quiet ? 0.42f : 0.82f);
        if (look.primary)
            outline = look.accent.withAlpha (0.72f);
        else if (look.on)
            outline = look.accent.withAlpha (look.isRow() ? 0.82f : 0.62f);
        else if (look.sourceRow)
            outline = look.accent.withAlpha (0.42f);
        // Lifted buttons are left out because their resting line is already stronger (0.62 to
        // 0.82); the hover value would weaken it.
        if (look.over && !look.isLifted())
            outline = look.accent.withAlpha (0.58f);
        if (look.down)
            outline = look.accent.withAlpha (0.88f);
        return outline;
    }

    void drawOutline()
    {
        const auto outline = outlineColour();
        // The states listed are those for which outlineColour returns the accent, and only its
        // alpha is kept because the gradient supplies the colour. Keep both in step: a state
        // missing here would get a plain accent line on an animated button.
        if (look.useAnimatedAccent && (look.isLifted() || look.sourceRow || look.over || look.down))
            setAccent (outline.getFloatAlpha());
        else
            g.setColour (outline);
        g.drawRoundedRectangle (body, corner, look.primary ? 1.0f : 0.9f);
    }

    void drawPressedLine()
    {
        // The 5 pixel inset exceeds the 4 pixel corner radius, so the line stays on the straight
        // part of the top edge.
        constexpr float inset = 5.0f, lineY = 2.0f, thickness = 1.4f;
        g.setColour (palette.shadow.withAlpha (0.28f));
        g.drawLine (body.getX() + inset, body.getY() + lineY, body.getRight() - inset, body.getY() + lineY, thickness);
    }

    /** Ornaments over the body: the accent bar with its wash, status dots, the power symbol. */
    void drawOrnaments()
    {
        // Effect rows and power buttons show their state through dots or symbol instead of the
        // bar. A source row gets the bar as well as its dots.
        if (look.isLifted() && !look.power && !look.fxRow)
        {
            setAccent (look.primary || look.sourceRow ? 0.95f : 0.75f);
            g.fillRoundedRectangle (1.0f, 4.0f, 2.5f, body.getHeight() - 8.0f, 1.0f);
            if (!look.sourceRow)
            {
                // This wash adds to the body's tint: for a plain primary button at rest, 0.055
                // over 0.16 covers about 0.21 in total. The return skips nothing, since a button
                // reaching it is neither a row nor a power button.
                fillAccent (body.reduced (1.0f), look.primary ? 0.055f : 0.08f);
                return;
            }
        }
        if (look.isRow())
            drawStatusDots();
        if (look.power)
            drawPowerIcon();
    }

    void drawStatusDots()
    {
        // A source row keeps its accent dot even when off; only an effect row that is off turns to
        // the muted colour.
        const bool lit = look.on || look.sourceRow;
        const auto dot = lit ? look.accent : palette.colour (P::textMuted);
        // Disabled outranks on. Inside the 0.38 layer, a disabled dot at 0.25 ends up at about
        // 0.095.
        const auto alpha = !look.enabled ? 0.25f : (look.on ? 0.95f : (look.sourceRow ? 0.8f : 0.45f));
        const auto cy = body.getY() + body.getHeight() / 2.0f;
        // Sets the fill for halo and dot alike. Testing lit keeps the muted dot plain on a button
        // that otherwise animates.
        const auto paint = [&] (float a)
        {
            if (look.useAnimatedAccent && lit)
                setAccent (a);
            else
                g.setColour (dot.withAlpha (a));
        };
        constexpr float haloAlpha = 0.18f;
        paint (haloAlpha);
        // Halo and dot share the centre x of 11.5: 6.5 plus half of 10, and 9 plus half of 5.
        g.fillEllipse (6.5f, cy - 5.0f, 10.0f, 10.0f);
        paint (alpha);
        g.fillEllipse (9.0f, cy - 2.5f, 5.0f, 5.0f);
    }

    void drawPowerIcon()
    {
        constexpr float radius = 5.0f;
        constexpr float gapRadians = 0.6f; // either side of twelve o'clock, where the stem stands
        constexpr float stroke = 1.4f;
        const auto centre = body.getCentre();
        juce::Path arc;
        // Angles run clockwise from twelve o'clock, so the arc goes from 0.6 to about 5.68
        // radians. At radius 5 the gap is some 5.6 pixels wide, ample for the 1.4 pixel stem,
        // which rises 2 pixels above the ring.
        arc.addCentredArc (
            centre.x, centre.y, radius, radius, 0.0f, gapRadians, juce::MathConstants<float>::twoPi - gapRadians, true);
        if (look.on)
            setAccent (1.0f);
        else
            g.setColour (palette.colour (P::textSecondary));
        g.strokePath (arc, juce::PathStrokeType (stroke));
        g.drawLine (centre.x, centre.y - 7.0f, centre.x, centre.y - 1.0f, stroke);
    }

    void drawTick (juce::Rectangle<float> box)
    {
        // The offsets are fixed pixels from the box's top left corner, reaching 13 across and 12.2
        // down. They do not scale, so a change to the size of toggleBox needs new points here.
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 3.3f, box.getY() + 8.0f);
        tick.lineTo (box.getX() + 6.6f, box.getY() + 12.2f);
        tick.lineTo (box.getX() + 13.0f, box.getY() + 3.5f);
        g.setColour (palette.colour (P::text));
        g.strokePath (tick, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The painter owns none of these four; context, look and feel, palette and button must all
    // outlive it.
    juce::Graphics& g;
    const VelmoraLookAndFeel& lf;
    const P& palette;
    const juce::Button& button;
    const ButtonLook look;
    const juce::Rectangle<float> body;
    const bool focusVisible;
};

/** Runs a drawing inside a 0.38 opacity layer when the component is disabled. */
template <typename Drawing>
void drawDimmedWhenDisabled (juce::Graphics& g, const juce::Component& c, Drawing&& drawing)
{
    // The layer fades the finished picture once, so overlapping translucent parts do not add up
    // differently when disabled. An early return inside the drawing leaves only the callable, so
    // the layer is still closed.
    const bool dimmed = !c.isEnabled();
    if (dimmed)
        g.beginTransparencyLayer (disabledOpacity);
    drawing();
    if (dimmed)
        g.endTransparencyLayer();
}
} // namespace

// The background colour passed in is ignored; fills come from the palette and the button's style
// properties.
void VelmoraLookAndFeel::drawButtonBackground (
    juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    ButtonPainter painter (g, *this, button, lookOf (*this, button, highlighted, down));
    drawDimmedWhenDisabled (g, button, [&] { painter.drawTextButtonBody(); });
}

// Unlike a text button, a toggle draws its caption within the same call, so the disabled layer
// dims box and caption together.
void VelmoraLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    ButtonPainter painter (g, *this, button, lookOf (*this, button, highlighted, down));
    drawDimmedWhenDisabled (g, button, [&] { painter.drawToggle(); });
}

void VelmoraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto look = lookOf (*this, button, highlighted, down);
    // A power button shows its symbol in place of a caption, and a transparent one gets no text
    // from here either.
    if (look.power || look.transparent)
        return;

    // Not const, because an effect row cuts its state label off the right end below.
    auto area = velmor::ui::layout::buttonTextArea (button.getLocalBounds(), look.isRow());
    auto base = look.isLifted() ? palette.colour (P::text) : palette.colour (P::textSecondary);
    // An inactive source row still reads as available: full text colour, moved 27 percent towards
    // its accent.
    if (look.sourceRow && !look.on)
        base = palette.colour (P::text).interpolatedWith (look.accent, 0.27f);
    if (look.destructive && look.over)
        base = palette.colour (P::accent3);
    // The caption is drawn outside drawDimmedWhenDisabled, so it has to carry the disabled opacity
    // itself.
    const auto alpha = look.enabled ? 1.0f : disabledOpacity;

    if (look.fxRow)
    {
        constexpr float stateLabelHeight = 9.0f;
        const auto state = velmor::ui::translateText (look.on ? "ON" : "OFF");
        g.setColour ((look.on ? base.interpolatedWith (look.accent, 0.38f) : base).withAlpha (alpha));
        g.setFont (velmor::ui::localisedFont (stateLabelHeight * velmor::ui::textScale(), juce::Font::bold));
        // removeFromRight also shrinks area, which is why the label comes before the caption: the
        // name then gets only the remaining width and cannot run under ON or OFF.
        velmor::ui::drawDisplayText (g,
                                     state,
                                     area.removeFromRight (velmor::ui::layout::fxRowStateLabelWidth (area.getWidth())),
                                     juce::Justification::centred,
                                     1,
                                     velmor::ui::drawn::minimumHorizontalScale);
    }

    const auto text = velmor::ui::drawn::shownText (button.getButtonText(), velmor::ui::drawn::isLiteral (&button));
    const auto justification = look.isRow() ? juce::Justification::centredLeft : juce::Justification::centred;
    // Colour and font are set again because the state label of an effect row has changed both.
    g.setColour (base.withAlpha (alpha));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    velmor::ui::drawDisplayText (g,
                                 text,
                                 area,
                                 velmor::ui::justificationForText (text, justification),
                                 1,
                                 velmor::ui::drawn::minimumHorizontalScale);
}
