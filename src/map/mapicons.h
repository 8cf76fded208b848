#pragma once
#include <QString>

class QPushButton;
class QWidget;

namespace mapicons {

// Puts one of the map buttons' symbols ("mappin.and.ellipse",
// "plus.viewfinder", "arrow.up.left.and.arrow.down.right") at 15 points to the
// left of the button's caption: the desktop theme's icon when it has one,
// else drawn here.
void setSymbolImage(QPushButton *button, const QString &symbol);

// The UI font, bold, at a pixel size, for a selector and its segments.
void setSelectorFont(QWidget *selector, int size);

} // namespace mapicons
