// Web addresses of entries: what counts as a link, the login and password put into an address,
// the split of any other text into a program and its parameters, and in the window the Open web
// site command, the hand pointer over the drawn address and the single click that a double
// click cancels. Nothing is opened: the modal seam records what the shell would be asked.

#include "app/core/WebLink.h"
#include "app/gui/commands/WebLinks.h"
#include "app/gui/views/CellEditing.h"
#include "app/gui/views/DocumentView.h"
#include "app/gui/views/EntryListModel.h"
#include "app/gui/views/EntryListView.h"
#include "app/gui/window/TfrmTresorin.h"
#include "lang/gui/ShowMsg.h"
#include "platform/gui/ModalSeam.h"
#include "platform/gui/OpenLink.h"
#include "support/TempFolder.h"
#include "support/gui/WindowFixture.h"

#include <QAction>
#include <QHeaderView>
#include <QTimer>
#include <QtTest>

using testsupport::WindowFixture;

class TestWebLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void isWebLink_data();
    void isWebLink();
    void credentials_data();
    void credentials();
    void commandLineSplit_data();
    void commandLineSplit();
    void shellOpen_data();
    void shellOpen();

    void openWebSiteCommand_data();
    void openWebSiteCommand();
    void programQuestionDroppedWhenTheDocumentCloses();
    void linkPointerOverTheDrawnAddressOnly();
    void singleClickOpensAfterTheDoubleClickTime();
    void doubleClickEditsInstead();
    void clickOutsideTheAddressOpensNothing();

private:
    // Group Web with the entries "site" (a link with placeholders), "tool" (a program line) and
    // "bare" (no address); the list shows them in that order.
    void makeWindow();
    QPoint webPoint(int row, int dx) const;
    int addressWidth(int row) const;
    QStringList opened() const;

    DocumentView* view() const { return win()->view(); }

    TfrmTresorin* win() const { return m_fx->window(); }

    std::unique_ptr<WindowFixture> m_fx;
};

void TestWebLink::init()
{
    m_fx = std::make_unique<WindowFixture>();
    m_fx->writeIni(testsupport::kWindowIni);
}

void TestWebLink::cleanup()
{
    m_fx.reset();
}

// ---------------------------------------------------------------------------------------------
// Rules without a window

void TestWebLink::isWebLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("link");
    QTest::newRow("http") << "http://example.org" << true;
    QTest::newRow("secure in lower case") << "https://example.org" << true;
    QTest::newRow("ftp in mixed case") << "fTp://host/file" << true;
    QTest::newRow("capitals") << "HTTPS://EXAMPLE.ORG" << true;
    QTest::newRow("host only") << "www.example.org" << false;
    QTest::newRow("one slash") << "http:/example.org" << false;
    QTest::newRow("mail") << "mailto:someone@example.org" << false;
    QTest::newRow("leading space") << " http://example.org" << false;
    QTest::newRow("full-width letters") << QString::fromUtf8("\xef\xbd\x88ttp://example.org") << false;
    QTest::newRow("empty") << "" << false;
}

void TestWebLink::isWebLink()
{
    QFETCH(QString, text);
    QFETCH(bool, link);
    QCOMPARE(IsWebLink(text), link);
}

void TestWebLink::credentials_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << "https://°user:°pass@host"
                          << "bob"
                          << "pw"
                          << "https://bob:pw@host";
    QTest::newRow("any letter case") << "x?u=°USER&p=°Pass&again=°uSeR"
                                     << "bob"
                                     << "pw"
                                     << "x?u=bob&p=pw&again=bob";
    QTest::newRow("every occurrence") << "°pass°pass"
                                      << "bob"
                                      << "ab"
                                      << "abab";
    QTest::newRow("password holding the login placeholder") << "p=°pass"
                                                            << "bob"
                                                            << "a°userb"
                                                            << "p=abobb";
    QTest::newRow("login holding the password placeholder") << "u=°user"
                                                            << "x°passy"
                                                            << "pw"
                                                            << "u=x°passy";
    QTest::newRow("longer word") << "°passes"
                                 << "bob"
                                 << "pw"
                                 << "pwes";
    QTest::newRow("no degree sign") << "https://user:pass@host"
                                    << "bob"
                                    << "pw"
                                    << "https://user:pass@host";
    QTest::newRow("empty password") << "a°passb"
                                    << "bob"
                                    << ""
                                    << "ab";
}

void TestWebLink::credentials()
{
    QFETCH(QString, address);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(SubstituteCredentials(address, login, password), expected);
}

void TestWebLink::commandLineSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("quoted program and arguments") << R"("/opt/My Tools/client" --user bob -v)"
                                                  << "/opt/My Tools/client"
                                                  << "--user bob -v";
    QTest::newRow("quoted program alone") << R"("/opt/My Tools/client")"
                                          << "/opt/My Tools/client"
                                          << "";
    QTest::newRow("one separator skipped, whatever it is") << R"("prog"Xa b)"
                                                           << "prog"
                                                           << "a b";
    QTest::newRow("second space kept") << R"("prog"  a)"
                                       << "prog"
                                       << " a";
    QTest::newRow("no closing quote") << R"("prog arg)"
                                      << ""
                                      << "rog arg";
    QTest::newRow("no space") << "gnome-calculator"
                              << "gnome-calculator"
                              << "";
    QTest::newRow("first space") << "ssh -p 22 host"
                                 << "ssh"
                                 << "-p 22 host";
    QTest::newRow("trailing space") << "ssh "
                                    << "ssh"
                                    << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestWebLink::commandLineSplit()
{
    QFETCH(QString, text);
    QFETCH(QString, program);
    QFETCH(QString, parameters);
    const ShellCommand command = SplitCommandLine(text);
    QCOMPARE(command.program, program);
    QCOMPARE(command.parameters, parameters);
}

// What the platform layer does with a target: the desktop opens links, folders and documents,
// anything else is run; an empty program opens nothing.
void TestWebLink::shellOpen_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("detail");
    QTest::newRow("link") << "https://example.org"
                          << ""
                          << "OpenLink"
                          << "";
    QTest::newRow("mail") << "mailto:bob@example.org"
                          << ""
                          << "OpenLink"
                          << "";
    QTest::newRow("folder") << "/"
                            << ""
                            << "OpenLink"
                            << "";
    QTest::newRow("program") << "/bin/sh"
                             << ""
                             << "RunProgram"
                             << "";
    QTest::newRow("program with parameters") << "/bin/sh"
                                             << "-c true"
                                             << "RunProgram"
                                             << "-c true";
    QTest::newRow("unknown program") << "no-such-program-here"
                                     << ""
                                     << "RunProgram"
                                     << "";
    QTest::newRow("empty program") << ""
                                   << "rog arg"
                                   << ""
                                   << "";
}

void TestWebLink::shellOpen()
{
    QFETCH(QString, target);
    QFETCH(QString, parameters);
    QFETCH(QString, dialog);
    QFETCH(QString, detail);
    ShellOpen(target, parameters);
    if (dialog.isEmpty()) {
        QVERIFY(ModalSeam::shown().isEmpty());
        return;
    }
    QCOMPARE(ModalSeam::shown().size(), 1);
    QCOMPARE(ModalSeam::shown().first().dialog, dialog);
    QCOMPARE(ModalSeam::shown().first().text, target);
    QCOMPARE(ModalSeam::shown().first().detail, detail);
}

// ---------------------------------------------------------------------------------------------
// In the window

void TestWebLink::makeWindow()
{
    m_fx->makeWindow(QByteArray());
    DocumentState& d = win()->doc();
    TGroupe* web = d.addGroup(QStringLiteral("Web"));
    const auto add = [&](const char* name, const QString& address) {
        auto e = NewEntry(web, QLatin1String(name));
        e->Login = QStringLiteral("bob");
        e->Password = QStringLiteral("s3cret");
        e->WebAddress = address;
        d.appendEntry(std::move(e));
    };
    add("site", QStringLiteral("hTTps://example.org/login?u=°USER&p=°Pass"));
    add("tool", QStringLiteral("\"/opt/My Tools/client\" --user °user --password °pass"));
    add("bare", QString());
    add("www", QStringLiteral("www.example.org/°user"));
    add("shell", QStringLiteral("sh -c \"echo °pass > /tmp/leak\"\n"));
    m_fx->documentFilled(web);
    win()->resize(900, 400);
    QVERIFY(m_fx->showActive());
    QCOMPARE(view()->entryModel()->count(), 5);
    ModalSeam::clearShown();
}

// A point of the web cell of `row`, `dx` pixels right of where its text begins.
QPoint TestWebLink::webPoint(int row, int dx) const
{
    EntryListView* list = view()->liste();
    const QRect r = list->visualRect(view()->entryModel()->index(row, 0));
    return QPoint(list->header()->sectionViewportPosition(EntryListModel::WebColumn) + EntryListDelegate::kTextDx + dx,
                  r.center().y());
}

int TestWebLink::addressWidth(int row) const
{
    return QFontMetrics(view()->liste()->font())
        .horizontalAdvance(view()->entryModel()->cellText(row, EntryListModel::WebColumn));
}

QStringList TestWebLink::opened() const
{
    QStringList out;
    for (const ModalSeam::Shown& s : ModalSeam::shown())
        if (s.dialog == QLatin1String("OpenLink") || s.dialog == QLatin1String("RunProgram"))
            out << s.dialog + QLatin1Char(':') + s.text +
                       (s.detail.isEmpty() ? QString() : QLatin1Char('|') + s.detail);
    return out;
}

void TestWebLink::openWebSiteCommand_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("answer"); // to the question before a program runs; -1: none expected
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("expected");
    const QString none;
    const QString tool = QStringLiteral(
        "This web address is not a link: opening it starts a program on this computer.\r\n\r\nProgram: /opt/My "
        "Tools/client\r\nParameters: --user bob --password \u2022\u2022\u2022\r\n\r\nStart it?\r\n\r\nThe password "
        "is among its parameters: while it runs, every user of this computer can read it.");
    QTest::newRow("link with placeholders, passwords hidden")
        << 0 << true << -1 << none << QStringList{"OpenLink:hTTps://example.org/login?u=bob&p=s3cret"};
    QTest::newRow("program line, Yes") << 1 << true << int(MsgYes) << tool
                                       << QStringList{"RunProgram:/opt/My Tools/client|--user bob --password s3cret"};
    QTest::newRow("program line, No") << 1 << true << int(MsgNo) << tool << QStringList();
    QTest::newRow("no address") << 2 << false << -1 << none << QStringList();
    QTest::newRow("www address opens as https")
        << 3 << true << -1 << none << QStringList{"OpenLink:https://www.example.org/bob"};
    QTest::newRow("shell command, box closed")
        << 4 << true << int(MsgNo)
        << QStringLiteral("This web address is not a link: opening it starts a program on this computer.\r\n\r\n"
                          "Program: sh\r\nParameters: -c \"echo \u2022\u2022\u2022 > /tmp/leak\"<U+000A>\r\n\r\nStart "
                          "it?\r\n\r\nThe password is among its parameters: while it runs, every user of this "
                          "computer can read it.")
        << QStringList();
}

void TestWebLink::openWebSiteCommand()
{
    QFETCH(int, row);
    QFETCH(bool, enabled);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, expected);
    makeWindow();
    QVERIFY(view()->passwordsHidden());
    view()->selectRow(row);
    QAction* open = win()->action(QStringLiteral("ActionOpenURL"));
    QCOMPARE(open->isEnabled(), enabled);
    if (answer >= 0)
        ModalSeam::pushAnswer(answer);
    if (enabled)
        open->trigger();
    QCOMPARE(opened(), expected);
    const QList<ModalSeam::Shown> asked = [] {
        QList<ModalSeam::Shown> out;
        for (const ModalSeam::Shown& s : ModalSeam::shown())
            if (s.dialog == QLatin1String("ShowMsg"))
                out << s;
        return out;
    }();
    QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) {
        QCOMPARE(asked[0].text, question);
        // No is the default: Enter starts nothing.
        QCOMPARE(asked[0].buttons, int(MsgYes | MsgNo | MsgDefaultNo));
        QCOMPARE(defaultButton(asked[0].buttons), MsgNo);
        QVERIFY(!asked[0].text.contains(QStringLiteral("s3cret")));
    }
    QCOMPARE(ModalSeam::pendingAnswers(), 0);
    QVERIFY(!win()->doc().Modified);
}

// The document is closed while the question is on screen (the idle lock's Cancel): a Yes given
// afterwards runs nothing.
void TestWebLink::programQuestionDroppedWhenTheDocumentCloses()
{
    makeWindow();
    view()->selectRow(1);
    ModalSeam::setObserver([this](const ModalSeam::Shown& q) {
        if (q.dialog == QLatin1String("ShowMsg"))
            QVERIFY(win()->NewDocument());
    });
    ModalSeam::pushAnswer(int(MsgYes));
    win()->action(QStringLiteral("ActionOpenURL"))->trigger();
    QCOMPARE(ModalSeam::shownTexts(QStringLiteral("ShowMsg")).size(), 1);
    QCOMPARE(opened(), QStringList());
}

void TestWebLink::linkPointerOverTheDrawnAddressOnly()
{
    makeWindow();
    QWidget* viewport = view()->liste()->viewport();
    const int width = addressWidth(0);
    QVERIFY(viewport->width() > webPoint(0, width + 20).x()); // blank room right of the text

    struct Probe
    {
        QPoint at;
        Qt::CursorShape shape;
    };
    const QList<Probe> probes = {
        {webPoint(0, 1), Qt::PointingHandCursor},
        {webPoint(0, width - 1), Qt::PointingHandCursor},
        {webPoint(0, width + 2), Qt::ArrowCursor},
        {webPoint(0, -2), Qt::ArrowCursor},
        {webPoint(1, 1), Qt::PointingHandCursor},                              // any address, link or not
        {webPoint(2, 1), Qt::ArrowCursor},                                     // empty address
        {QPoint(webPoint(0, 1).x(), viewport->height() - 2), Qt::ArrowCursor}, // below the rows
    };
    for (const Probe& p : probes) {
        QTest::mouseMove(viewport, p.at);
        QTRY_COMPARE(viewport->cursor().shape(), p.shape);
    }
}

void TestWebLink::singleClickOpensAfterTheDoubleClickTime()
{
    makeWindow();
    view()->selectRow(2);
    QWidget* viewport = view()->liste()->viewport();
    QTimer* timer = win()->webLinks()->clickTimer();
    QCOMPARE(timer->interval(), QApplication::doubleClickInterval());
    timer->setInterval(50);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, webPoint(0, 2));
    QCOMPARE(view()->selectedRow(), 0);
    QVERIFY(timer->isActive());
    QVERIFY(opened().isEmpty()); // not before the double-click time
    QTRY_COMPARE(opened(), QStringList{"OpenLink:hTTps://example.org/login?u=bob&p=s3cret"});
    QVERIFY(!timer->isActive());
}

void TestWebLink::doubleClickEditsInstead()
{
    makeWindow();
    QWidget* viewport = view()->liste()->viewport();
    QTimer* timer = win()->webLinks()->clickTimer();
    const QPoint at = webPoint(0, 2);
    // The events of a real double click: press, release, double click, release.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(timer->isActive());
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!timer->isActive());
    QVERIFY(view()->cellEditing()->isOpen());
    QCOMPARE(view()->cellEditing()->editor()->column, int(EntryListModel::WebColumn));
    QCoreApplication::processEvents();
    QVERIFY(opened().isEmpty());
}

void TestWebLink::clickOutsideTheAddressOpensNothing()
{
    makeWindow();
    QWidget* viewport = view()->liste()->viewport();
    QTimer* timer = win()->webLinks()->clickTimer();
    const QList<QPoint> points = {webPoint(0, addressWidth(0) + 4), webPoint(2, 2),
                                  QPoint(webPoint(1, 0).x(), viewport->height() - 2)};
    for (const QPoint& at : points) {
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY2(!timer->isActive(), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }
    // A click on the icon of another row neither selects it nor opens anything.
    view()->selectRow(1);
    const QRect icon = view()->liste()->visualRect(view()->entryModel()->index(0, 0));
    win()->webLinks()->ListeClick(QPoint(4, icon.center().y()));
    QCOMPARE(view()->selectedRow(), 1);
    QVERIFY(!timer->isActive());
    QVERIFY(opened().isEmpty());
}

QTEST_MAIN(TestWebLink)
#include "tst_weblink.moc"
