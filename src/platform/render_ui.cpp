/*
 * Converts the interface's widget list into canvas items once per gather, keeping the widgets'
 * order, which is also the drawing order. Each widget becomes either one text or one rectangle. A
 * rectangle's sprite name is resolved to a built-in picture, then to a picture file, and failing
 * both is left plain with a warning.
 */
#include "platform/render_ui.h"

#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/ui_system.h"

namespace pb {

namespace {

// One alignment value is split into two: TopRight gives Right here and Top in upDown. Values not
// listed are centred on that axis.
TextAlign across(TextAlignment a) {
    switch (a) {
        case TextAlignment::TopLeft:
        case TextAlignment::Left:
        case TextAlignment::BottomLeft: return TextAlign::Left;
        case TextAlignment::TopRight:
        case TextAlignment::Right:
        case TextAlignment::BottomRight: return TextAlign::Right;
        default: return TextAlign::Center;
    }
}

TextVAlign upDown(TextAlignment a) {
    switch (a) {
        case TextAlignment::TopLeft:
        case TextAlignment::Top:
        case TextAlignment::TopRight: return TextVAlign::Top;
        case TextAlignment::BottomLeft:
        case TextAlignment::Bottom:
        case TextAlignment::BottomRight: return TextVAlign::Bottom;
        default: return TextVAlign::Middle;
    }
}

CanvasFill fillOf(FillMethod m) {
    switch (m) {
        case FillMethod::Horizontal: return CanvasFill::Horizontal;
        case FillMethod::Vertical: return CanvasFill::Vertical;
        case FillMethod::Radial: return CanvasFill::Radial;
        case FillMethod::None: break;
    }
    return CanvasFill::None;
}

}  // namespace

void InterfaceDrawing::gather(World& world, CanvasDrawList& out) {
    out.clear();
    Pictures& pictures = world.system<Pictures>();
    for (const WidgetView& w : world.system<UiSystem>().drawList()) {
        // Font size and corner radius are scaled to pixels, so size 20 at 1.5 pixels per unit
        // becomes 30; the rectangles are copied unscaled.
        const float k = w.pixelsPerUnit;
        if (w.kind == WidgetView::Kind::Text) {
            CanvasText t;
            t.rect = w.screenRect;
            t.color = w.color;
            t.size = w.fontSize * k;
            t.align = across(w.alignment);
            t.valign = upDown(w.alignment);
            t.bold = w.bold;
            t.clipped = w.clipped;
            t.clip = w.screenClipRect;
            out.add(t, w.text);
            continue;
        }
        CanvasRect r;
        r.rect = w.screenRect;
        r.color = w.color;
        r.cornerRadius = w.cornerRadius * k;
        r.fill = fillOf(w.fillMethod);
        r.fillAmount = w.fillAmount;
        r.fillFromEnd = w.fillOrigin == FillOrigin::End;
        r.clipped = w.clipped;
        r.clip = w.screenClipRect;
        // Built-in names win over files of the same name. An empty sprite resolves to None here,
        // so it draws a plain rectangle without a file lookup or warning. An unknown name is
        // remembered in reported_, which outlasts the call, so it is logged once and not every
        // frame, even when several widgets use it.
        if (std::optional<CanvasPicture> p = canvasPictureFromName(w.sprite)) {
            r.picture = *p;
        } else if (const Picture* image = pictures.find(w.sprite)) {
            r.image = image;
        } else if (reported_.insert(std::string(w.sprite)).second) {
            // Data is checked at load; a name set by code is found out here.
            logWarning("render", "object \"" + w.object->name() + "\": " + pictures.describeUnknown(w.sprite) +
                                     "; a plain rectangle is drawn");
        }
        out.add(r);
    }
}

}  // namespace pb
