#pragma once
// The look the ribbon, the application menu, the status bar and the grid symbols share: one set of
// colours and the face of a flat button (nothing at rest, a light blue face under the mouse, a deeper
// one while pressed or switched on).

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace ui::ribbonstyle {

inline const QColor kTabRow{0xff, 0xff, 0xff};
inline const QColor kPanel{0xf5, 0xf6, 0xf8};
inline const QColor kPanelBorder{0xd2, 0xd7, 0xdd};
inline const QColor kPanelBottom{0xc3, 0xc9, 0xd1};
inline const QColor kSeparator{0xdb, 0xdf, 0xe4};
inline const QColor kCaption{0x5c, 0x64, 0x6e};
inline const QColor kText{0x1f, 0x23, 0x28};
inline const QColor kDisabledText{0x9a, 0xa0, 0xa7};
inline const QColor kAccent{0x23, 0x62, 0xab};
inline const QColor kAccentHover{0x2f, 0x74, 0xc2};
inline const QColor kAccentDown{0x1a, 0x4f, 0x8d};
inline const QColor kHoverFace{0xe2, 0xed, 0xfa};
inline const QColor kHoverBorder{0xa8, 0xc7, 0xec};
inline const QColor kDownFace{0xc7, 0xdb, 0xf4};
inline const QColor kDownBorder{0x7b, 0xa5, 0xdb};

enum class Face { Rest, Hover, Down };

// Paints the face of a flat button into rect (nothing for Face::Rest).
void paintFace(QPainter& painter, const QRectF& rect, Face face);

// True when widget has the focus and the user moves the focus with the keyboard: only then is the
// focus marked, so a mouse click leaves no frame behind.
bool showsFocus(const QWidget* widget);

// A thin accent frame inside rect: the keyboard focus.
void paintFocus(QPainter& painter, const QRectF& rect);

// A small filled triangle pointing down, centred in rect: the mark of a drop-down.
void paintArrow(QPainter& painter, const QRectF& rect, const QColor& color);

}  // namespace ui::ribbonstyle
