#pragma once
#include <QIcon>
#include <QString>

class QPushButton;
class QWidget;

namespace mapicons {

// The icon for one of the map buttons' symbols ("mappin.and.ellipse",
// "plus.viewfinder", "arrow.up.left.and.arrow.down.right"): from the desktop's
// icon theme when it has one, else drawn here.
QIcon symbolIcon(const QString &symbol);

// Puts the symbol at 15 points to the left of the button's caption.
void setSymbolImage(QPushButton *button, const QString &symbol);

// The UI font, bold, at a pixel size, for a selector and its segments.
void setSelectorFont(QWidget *selector, int size);

} // namespace mapicons
