#pragma once
#include <QWidget>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class Window1;

namespace tavelin {
class MapView;
class PointAnnotation;
class SegmentedButton;
struct PinView;
enum class DragState;
} // namespace tavelin

// The large map window: a bigger twin of the main window's map box. Its
// handlers work on the main window's pin state, so a pin placed on either map
// shows on both. It can be minimised and hidden, never closed by the user.
class bigmap : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 796;
    static constexpr int kHeight = 564;
    static constexpr int kAddPinWidth = 96;
    static constexpr int kAddPinLeft = 356; // until the first resize

    // Builds the window and opens its controls (its map view goes to
    // main->bigmapview). Visible at creation; the creator hides it.
    explicit bigmap(Window1 *main);
    ~bigmap() override;

    int mousexx = 0;
    int mouseyy = 0;

    QGroupBox *GroupBox1 = nullptr;
    QWidget *map = nullptr; // container of the map view
    QPushButton *addpin = nullptr;
    QPushButton *centermap = nullptr;
    QLabel *Label15 = nullptr;
    tavelin::SegmentedButton *maptype = nullptr;

    void map_annotationViewDidChangeDragState(tavelin::MapView *view, tavelin::PointAnnotation *annotation,
                                              tavelin::DragState newState, tavelin::DragState oldState);
    void map_regionDidChangeAnimated(tavelin::MapView *view, bool animated);
    std::optional<tavelin::PinView> map_viewForAnnotation(tavelin::MapView &view, tavelin::PointAnnotation &annotation);
    bool map_ConstructContextualMenu(QMenu *base, int x, int y);
    bool map_ContextualMenuAction(QAction *hitItem);
    void map_MouseMove(int x, int y);
    void map_Open();
    void addpin_Pressed();
    void addpin_Opening();
    void centermap_Pressed();
    void centermap_Opening();
    void maptype_Pressed(int segmentIndex);
    void maptype_Opening();
    void Event_Resizing();
    bool Event_CancelClosing(bool appQuitting);
    void Event_Minimized();

    // Shows the window in front, also from minimised; and hides it.
    void showFromToggle();
    void hideFromToggle();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void layoutControls();

    Window1 *m_main;
    bool m_resized = false;
};

// App.isshowing, or a flag of this program's own when no App exists (tests).
bool &bigmapIsShowing();
