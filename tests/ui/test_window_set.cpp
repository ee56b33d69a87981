// The window set: one instance per window and the meanings of load, show, hide and unload, for
// top-level windows and for the sub-windows of the work area.
#include "ui/window_set.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>

namespace {

// A window that counts its unload steps and may refuse to close or run code from its own button.
class Dummy : public QWidget
{
    Q_OBJECT
public:
    // The counters belong to the fixture and are taken by reference, so the counts can still be
    // read after the window is deleted.
    Dummy(int& unloads, int& created) : m_unloads(unloads)
    {
        ++created;
        resize(200, 100);
        button = new QPushButton(QStringLiteral("Go"), this);
        button->setGeometry(10, 10, 60, 25);
        // Runs the test's code while the button's click signal is still on the stack, as a real
        // command handler would.
        connect(button, &QPushButton::clicked, this, [this] {
            if (onClick)
                onClick();
        });
    }
    QPushButton* button;
    std::function<void()> onClick;
    bool refuseClose = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Counted before the decision, so a refused close counts as an unload step too.
        ++m_unloads;
        if (refuseClose)
            event->ignore();
        else
            event->accept();
    }

private:
    int& m_unloads;
};

// Delivers the deferred deletions of all objects at once. They would otherwise wait for an event
// loop, and a test body has none running, so a QPointer could not be expected to turn null yet.
void DeletePending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The values must match the names registered in init, since each test passes them straight to the
// window set.
void AddPlacements()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("top-level") << "Top";
    QTest::newRow("sub-window") << "Sub";
    QTest::newRow("maximised sub-window") << "Max";
}

} // namespace

class TestWindowSet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadCreatesOnceAndUnloadDestroys_data() { AddPlacements(); }
    void loadCreatesOnceAndUnloadDestroys();
    void placements_data() { AddPlacements(); }
    void placements();
    void showAndHideKeepTheWindowLoaded_data() { AddPlacements(); }
    void showAndHideKeepTheWindowLoaded();
    void unloadOfAHiddenWindowRunsItsUnloadStep_data() { AddPlacements(); }
    void unloadOfAHiddenWindowRunsItsUnloadStep();
    void unloadFromTheWindowsOwnHandler_data() { AddPlacements(); }
    void unloadFromTheWindowsOwnHandler();
    void windowClosedByTheUserIsForgotten_data() { AddPlacements(); }
    void windowClosedByTheUserIsForgotten();
    void windowThatRefusesToCloseStaysLoaded();
    void showRestoresAMinimisedWindowToItsState_data();
    void showRestoresAMinimisedWindowToItsState();
    void subWindowsLiveInTheWorkArea();
    void unknownNameIsAProgrammingError();

private:
    // A sub-window is seen and closed through its frame, a top-level window directly. Callers need
    // a loaded window, otherwise the result is null.
    QWidget* shownWidget(const QString& name)
    {
        QMdiSubWindow* frame = m_windows->subWindow(name);
        return frame ? static_cast<QWidget*>(frame) : m_windows->window(name);
    }

    std::unique_ptr<QMainWindow> m_main;
    // Declared after the main window so that it is destroyed first, the same order cleanup uses.
    std::unique_ptr<WindowSet> m_windows;
    int m_unloads = 0;
    int m_created = 0;
};

void TestWindowSet::init()
{
    m_unloads = 0;
    m_created = 0;
    m_main = std::make_unique<QMainWindow>();
    auto* area = new QMdiArea;
    m_main->setCentralWidget(area);
    m_main->resize(800, 600);
    // A child counts as visible only while its ancestors are shown, so the sub-window checks
    // depend on this.
    m_main->show();
    m_windows = std::make_unique<WindowSet>();
    m_windows->setWorkArea(area);
    // Registers one window for each placement. The factories run only on load: with three names
    // registered, loading one leaves the created count at 1.
    for (auto [name, placement] :
         {std::pair{"Top", WindowSet::Placement::TopLevel}, std::pair{"Sub", WindowSet::Placement::SubWindow},
          std::pair{"Max", WindowSet::Placement::MaximisedSubWindow}})
        m_windows->add(name, placement, [this] { return new Dummy(m_unloads, m_created); });
}

void TestWindowSet::cleanup()
{
    // The set goes before the main window, which owns the work area the set refers to. Flushing
    // the deletions last keeps leftovers out of the next test.
    m_windows.reset();
    m_main.reset();
    DeletePending();
}

void TestWindowSet::loadCreatesOnceAndUnloadDestroys()
{
    QFETCH(QString, name);
    QVERIFY(!m_windows->isLoaded(name));
    m_windows->unload(name); // not loaded: nothing happens
    QCOMPARE(m_unloads, 0);

    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // itself and not just the set forgetting the name.
    QPointer<QWidget> first = m_windows->load(name);
    QVERIFY(first);
    QCOMPARE(m_windows->load(name), first.data());
    QCOMPARE(m_windows->show(name), first.data());
    QCOMPARE(m_created, 1);
    QVERIFY(m_windows->isLoaded(name));
    QCOMPARE(m_windows->window(name), first.data());

    m_windows->unload(name);
    QCOMPARE(m_unloads, 1);
    QVERIFY(!m_windows->isLoaded(name));
    QVERIFY(!m_windows->isVisible(name));
    QVERIFY(!m_windows->window(name));
    // The name is already free here, so a second unload must not run the step again and the count
    // stays at 1.
    m_windows->unload(name);
    QCOMPARE(m_unloads, 1);

    DeletePending();
    QVERIFY(!first);
    QVERIFY(m_windows->load(name));
    QCOMPARE(m_created, 2);
}

void TestWindowSet::placements()
{
    QFETCH(QString, name);
    QWidget* w = m_windows->show(name);
    QMdiSubWindow* frame = m_windows->subWindow(name);
    if (name == "Top") {
        QVERIFY(!frame);
        QVERIFY(w->isWindow());
        QVERIFY(!w->parentWidget());
        QVERIFY(w->isVisible());
        return;
    }
    QVERIFY(frame);
    QCOMPARE(frame->widget(), w);
    QCOMPARE(frame->mdiArea(), m_windows->workArea());
    QVERIFY(frame->isVisible());
    QCOMPARE(m_windows->workArea()->activeSubWindow(), frame);
    // Maximising belongs to the "Max" placement alone, so the plain sub-window must report false
    // here.
    QCOMPARE(frame->isMaximized(), name == "Max");
    if (name == "Sub")
        QCOMPARE(w->size(), QSize(200, 100));
    else
        QVERIFY(w->width() > 200 && w->height() > 100);
}

void TestWindowSet::showAndHideKeepTheWindowLoaded()
{
    QFETCH(QString, name);
    QWidget* w = m_windows->load(name);
    QVERIFY(!m_windows->isVisible(name)); // loading does not show
    // Looks at the real widget as well, so the set's own answer is not the only evidence.
    QVERIFY(!shownWidget(name)->isVisible());

    m_windows->show(name);
    QVERIFY(m_windows->isVisible(name));
    QVERIFY(shownWidget(name)->isVisible());

    m_windows->hide(name);
    QVERIFY(!m_windows->isVisible(name));
    QVERIFY(!shownWidget(name)->isVisible());
    QVERIFY(m_windows->isLoaded(name));
    // Hiding must not go through a close event, which would have raised this count.
    QCOMPARE(m_unloads, 0);

    QCOMPARE(m_windows->show(name), w);
    QVERIFY(shownWidget(name)->isVisible());
    QCOMPARE(m_created, 1);
}

void TestWindowSet::showRestoresAMinimisedWindowToItsState_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
}

// A window's command (or a second start) shows a minimised window again as it was before: a maximised one
// maximised.
void TestWindowSet::showRestoresAMinimisedWindowToItsState()
{
    QFETCH(bool, maximised);
    QWidget* w = m_windows->show(QStringLiteral("Top"));
    if (maximised)
        w->showMaximized();
    // Minimised is a flag added to the state, so a maximised window keeps its maximised flag
    // meanwhile. Restoring must clear only the minimised one; showNormal would drop both and fail
    // the second row.
    w->showMinimized();
    QVERIFY(w->isMinimized());
    m_windows->show(QStringLiteral("Top"));
    QVERIFY(!w->isMinimized());
    QCOMPARE(w->isMaximized(), maximised);

    w->showMinimized();
    // Checks the free function on its own, without the window set in between.
    RestoreWindow(w);
    QVERIFY(!w->isMinimized());
    QCOMPARE(w->isMaximized(), maximised);
}

void TestWindowSet::unloadOfAHiddenWindowRunsItsUnloadStep()
{
    QFETCH(QString, name);
    QPointer<QWidget> shown = m_windows->show(name);
    m_windows->hide(name);
    m_windows->unload(name);
    QCOMPARE(m_unloads, 1);
    DeletePending();
    QVERIFY(!shown);

    // Loaded but never shown at all.
    QPointer<QWidget> neverShown = m_windows->load(name);
    // The unload step has to run even though no show ever happened, so the count goes from 1 to 2.
    m_windows->unload(name);
    QCOMPARE(m_unloads, 2);
    DeletePending();
    QVERIFY(!neverShown);
}

void TestWindowSet::unloadFromTheWindowsOwnHandler()
{
    QFETCH(QString, name);
    QPointer<Dummy> old = qobject_cast<Dummy*>(m_windows->show(name));
    QPointer<QWidget> reloaded;
    old->onClick = [&] {
        // The button and this very lambda belong to the window being unloaded, so its deletion
        // must wait until the click has returned.
        m_windows->unload(name);
        QVERIFY(!m_windows->isLoaded(name));
        reloaded = m_windows->show(name); // a fresh window at once, in the same handler
    };
    QTest::mouseClick(old->button, Qt::LeftButton);
    // Only the old window was closed; the fresh one must not have received an unload step.
    QCOMPARE(m_unloads, 1);
    QVERIFY(reloaded);
    QVERIFY(reloaded != old);
    QCOMPARE(m_windows->window(name), reloaded.data());
    // Must destroy the old window alone: the checks below expect the reloaded one to survive and
    // stay visible.
    DeletePending();
    QVERIFY(!old);
    QVERIFY(reloaded);
    QVERIFY(m_windows->isVisible(name));
}

void TestWindowSet::windowClosedByTheUserIsForgotten()
{
    QFETCH(QString, name);
    QPointer<QWidget> old = m_windows->show(name);
    // For a sub-window this closes the frame, which passes the close on to the window inside. The
    // set is not called, so it has to notice by itself.
    QVERIFY(shownWidget(name)->close()); // what the close box does
    QCOMPARE(m_unloads, 1);
    QVERIFY(!m_windows->isLoaded(name));
    QVERIFY(m_windows->show(name) != old);
    QCOMPARE(m_created, 2);
    DeletePending();
    QVERIFY(!old);
    QVERIFY(m_windows->isVisible(name));
}

void TestWindowSet::windowThatRefusesToCloseStaysLoaded()
{
    auto* w = qobject_cast<Dummy*>(m_windows->show("Sub"));
    w->refuseClose = true;
    m_windows->unload("Sub");
    // The window was asked once and refused, so the step counts while the window stays loaded and
    // visible.
    QCOMPARE(m_unloads, 1);
    QVERIFY(m_windows->isLoaded("Sub"));
    QVERIFY(m_windows->isVisible("Sub"));
    w->refuseClose = false;
    m_windows->unload("Sub");
    QVERIFY(!m_windows->isLoaded("Sub"));
}

void TestWindowSet::subWindowsLiveInTheWorkArea()
{
    QMdiArea* area = m_windows->workArea();
    m_windows->show("Sub");
    m_windows->show("Max");
    m_windows->show("Top");
    QCOMPARE(area->subWindowList().size(), 2);
    // "Top" was shown last but lies outside the area, so the last sub-window shown is still the
    // active one.
    QCOMPARE(area->activeSubWindow(), m_windows->subWindow("Max"));

    m_windows->show("Sub"); // showing again brings it forward
    QCOMPARE(area->activeSubWindow(), m_windows->subWindow("Sub"));

    m_windows->unload("Sub");
    DeletePending();
    // The frame must be gone along with the window it held, leaving no empty sub-window in the
    // area.
    QCOMPARE(area->subWindowList(), QList<QMdiSubWindow*>({m_windows->subWindow("Max")}));
}

void TestWindowSet::unknownNameIsAProgrammingError()
{
#ifdef QT_NO_DEBUG
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_windows->load("Nobody"));
    QVERIFY(!m_windows->isLoaded("Nobody"));
#else
    // A failed assertion ends the whole process, so the exception can be tested only where
    // assertions are compiled out.
    QSKIP("asserts in debug builds");
#endif
}

QTEST_MAIN(TestWindowSet)
#include "test_window_set.moc"
