// What the window does while a clicked photo is still being read: nothing is
// written or shared from the fields until they hold that photo, complete.
// The real metadata tool, behind a gate that holds one photo's reads.
#include "app/apptestutil.h"
#include "app/toolbar.h"
#include "engine/batch.h"
#include "engine/test_batch_support.h"
#include "photolistfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace {

// The build's metadata tool, except that the reads of a photo wait while a
// file "hold-<photo name>" exists next to it; each held read notes itself in
// held.log. Writes pass at once.
class GatedTool {
public:
    GatedTool()
    {
        const QString folder = contents.file(QStringLiteral("Resources/exiftool"));
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/exiftool"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "dir=$(dirname \"$0\")\n"
                "case \"$*\" in *-overwrite_original_in_place*) exec \"" TAVELIN_TEST_APPDIR
                "/Resources/exiftool/exiftool\" \"$@\";; esac\n"
                "name=$(basename \"$1\")\n"
                "if [ -f \"$dir/hold-$name\" ]; then\n"
                "  echo \"$2 $name\" >> \"$dir/held.log\"\n"
                "  n=0; while [ -f \"$dir/hold-$name\" ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n"
                "fi\n"
                "exec \"" TAVELIN_TEST_APPDIR "/Resources/exiftool/exiftool\" \"$@\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_folder = folder;
        tavelin::appfolder::setContentsDir(contents.path());
    }
    ~GatedTool()
    {
        release();
        tavelin::appfolder::setContentsDir(QString());
    }

    void hold(const QString &photoName)
    {
        m_held = m_folder + QStringLiteral("/hold-") + photoName;
        QFile f(m_held);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void release()
    {
        if (!m_held.isEmpty())
            QFile::remove(m_held);
    }
    bool someReadIsHeld() const { return QFile::exists(m_folder + QStringLiteral("/held.log")); }

    TestDir contents;

private:
    QString m_folder;
    QString m_held;
};

} // namespace

class PendingDisplayTest : public PhotoListTest {
protected:
    void press(int row)
    {
        QWidget *vp = window->PhotoList->viewport();
        const QPoint pos = window->PhotoList->visualRect(window->PhotoList->model()->index(row, 1)).center();
        QMouseEvent down(QEvent::MouseButtonPress, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &up);
    }
    QStringList messages() const { return services.dialogs->messages(); }
    bool writeControlsEnabled() const
    {
        return window->updatebutton->isEnabled() && window->sharebutton->isEnabled() &&
               window->maintoolbar->item("update")->View()->isEnabled();
    }
};

// Photo B is clicked while A is shown, and its reads are held: the fields
// show nothing of A, Update, Update Photo and Share refuse, and once B is
// shown Update writes exactly what the window shows for B.
TEST_F(PendingDisplayTest, UpdateAndShareWaitUntilTheClickedPhotoIsShown)
{
    GatedTool tool;
    TestDir d;
    fixtures::PhotoSpec eiffel;
    eiffel.latitude = 48.8584;
    eiffel.latitudeRef = "N";
    eiffel.longitude = 2.2945;
    eiffel.longitudeRef = "E";
    eiffel.userComment = QString::fromUtf8("Tour Eiffel ✨");
    eiffel.keywords = {"Paris"};
    fixtures::PhotoSpec mountain;
    mountain.userComment = QString::fromUtf8("Notizen für B 📷");
    mountain.keywords = {"Berg", QString::fromUtf8("Ünterwald")};
    const QString a = photo(d.path(), QStringLiteral("a.jpg"), eiffel);
    const QString b = photo(d.path(), QStringLiteral("b.jpg"), mountain);
    const QByteArray bBefore = [&] {
        QFile f(b);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    Window1 &w = openWindow();
    w.resize(1400, 900);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    w.PhotoList_DropObject(&data);
    ASSERT_EQ(w.PhotoList->rowCount(), 2);
    press(0);
    ASSERT_TRUE(waitForDisplay());
    ASSERT_EQ(w.gpslatitude->text(), QStringLiteral("48.8584"));
    ASSERT_TRUE(writeControlsEnabled());

    tool.hold(QStringLiteral("b.jpg"));
    press(1);
    ASSERT_TRUE(waitFor([&] { return tool.someReadIsHeld(); }, 30000));
    ASSERT_TRUE(w.displaypending());
    // Nothing of A is left in the fields meanwhile.
    EXPECT_EQ(w.gpslatitude->text(), QString());
    EXPECT_EQ(w.gpslongitude->text(), QString());
    EXPECT_EQ(w.picnote->toPlainText(), QString());
    EXPECT_FALSE(w.updatebutton->isEnabled());
    EXPECT_FALSE(w.sharebutton->isEnabled());
    EXPECT_FALSE(w.maintoolbar->item("update")->View()->isEnabled());
    // Activating the window makes a new toolbar: it keeps Update Photo off.
    w.Event_Activated();
    EXPECT_FALSE(w.maintoolbar->item("update")->View()->isEnabled());

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w.Updatelist();   // as the toolbar's Update Photo does
    w.sharebutton_Pressed();
    EXPECT_EQ(messages(), (QStringList{tavelin::kDetailsOnTheirWay, tavelin::kDetailsOnTheirWay}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.batch.alldone());

    // B has no position: A's, kept aside, are offered; "No" keeps B without.
    services.dialogs->questionAnswers.push_back(false);
    tool.release();
    ASSERT_TRUE(waitForDisplay());
    EXPECT_EQ(services.dialogs->questions(),
              QStringList{QStringLiteral("Do You Want to Use the Previous Photo's GPS Coordinates")});
    EXPECT_EQ(w.picnote->toPlainText(), QString::fromUtf8("Notizen für B 📷"));
    EXPECT_EQ(w.gpslatitude->text(), QString());
    EXPECT_TRUE(writeControlsEnabled());
    {
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bBefore) << "nothing was written while B was on its way";
    }

    w.updatebutton->click();
    ASSERT_TRUE(waitFor([&] { return messages().size() == 3; }, 120000));
    EXPECT_EQ(messages().last(), tavelin::kAllUpdated);
    EXPECT_EQ(readTagBinary(b, QStringLiteral("-UserComment")), QString::fromUtf8("Notizen für B 📷"));
    EXPECT_EQ(readTagBinary(b, QStringLiteral("-Keywords")), QString::fromUtf8("Berg\nÜnterwald"));
    EXPECT_EQ(readTagBinary(b, QStringLiteral("-GPSLatitude")), QString());
    EXPECT_EQ(readTagBinary(a, QStringLiteral("-GPSLatitude")).left(7), QStringLiteral("48.8584"));
}
