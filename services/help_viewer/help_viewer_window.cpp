/*
 * Shows one compiled help file in a window, with a contents tree beside a ChmTextBrowser that
 * renders the topics. Each tree item stores its topic's archive path under kTopicRole. Clicking or
 * activating an item passes that path through showTopic to the browser. Names and the title are
 * stored as bytes and go through decoded, which picks the code page from the archive's language
 * identifier.
 */
#include "services/help_viewer/help_viewer_window.h"

#include <QSplitter>
#include <QStringDecoder>
#include <QToolBar>
#include <QTreeWidget>
#include <vector>

#include "services/help_viewer/chm_text_browser.h"

namespace calvora::services::help_viewer {
namespace {

constexpr int kTopicRole = Qt::UserRole;

// Windows language identifiers whose ANSI code page is 1250: Czech, Hungarian, Polish,
// Slovak, Slovenian, Croatian, Romanian, Albanian.
bool centralEuropean(std::uint32_t languageId) {
    // The mask keeps the primary-language bits of a Windows language identifier and drops the
    // sublanguage, so 0x040E and 0x080E both reduce to 0x0E.
    const std::uint32_t primary = languageId & 0x3FF;
    for (const std::uint32_t id : {0x05u, 0x0Eu, 0x15u, 0x1Bu, 0x24u, 0x1Au, 0x18u, 0x1Cu}) {
        if (primary == id) {
            return true;
        }
    }
    return false;
}

// Help files name their topics relative to the top ("index.html", "sub/page.htm").
std::string topicPath(const std::string& local) {
    // Backslashes become slashes first, so "sub\page.htm" ends as "/sub/page.htm" once archivePath
    // adds the leading slash.
    std::string path = local;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (auto separator = path.find("::"); separator != std::string::npos) {
        path = path.substr(separator + 2);  // "file.chm::/page.html"
    }
    return archivePath(path);
}

}  // namespace

HelpViewerWindow::HelpViewerWindow(std::shared_ptr<const ChmArchive> archive, std::string file,
                                   platform::ShellOpen& shell, QWidget* parent)
    : QMainWindow(parent), m_archive(std::move(archive)), m_file(std::move(file)) {
    setObjectName(QStringLiteral("frmHelpViewer"));
    // Closing only hides the window, so the object stays alive for its owner to show again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QString title = decoded(m_archive->title());
    setWindowTitle(title.isEmpty() ? QStringLiteral("Calvora Help") : title);
    resize(860, 600);

    auto* splitter = new QSplitter(this);
    m_contents = new QTreeWidget(splitter);
    m_contents->setObjectName(QStringLiteral("tvContents"));
    m_contents->setHeaderHidden(true);
    m_browser = new ChmTextBrowser(m_archive, shell, splitter);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 640});
    setCentralWidget(splitter);

    auto* tools = addToolBar(QStringLiteral("Navigation"));
    tools->setMovable(false);
    m_back = tools->addAction(QString(), m_browser, &QTextBrowser::backward);
    m_forward = tools->addAction(QString(), m_browser, &QTextBrowser::forward);
    m_home = tools->addAction(QString(), this, [this] { showHome(); });
    setTexts(HelpViewerTexts{});

    fillContents();
    // Activation covers the keyboard and double-clicks, and the second handler covers a single
    // click. An item without a topic has no data under kTopicRole, so it yields an empty path and
    // shows nothing.
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        showTopic(item->data(0, kTopicRole).toString().toStdString());
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        showTopic(item->data(0, kTopicRole).toString().toStdString());
    });
    showHome();
}

QString HelpViewerWindow::decoded(const std::string& bytes) const {
    QStringDecoder decoder(centralEuropean(m_archive->languageId()) ? "windows-1250"
                                                                    : "windows-1252");
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // When Qt has no decoder for the code page name, Latin-1 is used so the text still appears.
    if (!decoder.isValid()) {
        return QString::fromLatin1(raw);
    }
    return decoder.decode(raw);
}

void HelpViewerWindow::fillContents() {
    // parents[k] holds the latest item at depth k. Depths 0,1,2,1 give A as a root, B under A and
    // C under B, then D under A with the stack cut to [A,D]. A jump deeper than the stack, such as
    // 0 then 3, hangs the item under the last item.
    std::vector<QTreeWidgetItem*> parents;
    for (const ContentsEntry& entry : m_archive->contents()) {
        QTreeWidgetItem* item = nullptr;
        const auto depth = static_cast<std::size_t>(entry.depth);
        if (depth == 0 || parents.empty()) {
            item = new QTreeWidgetItem(m_contents);
            parents.assign(1, item);
        } else {
            QTreeWidgetItem* parent = parents[std::min(depth, parents.size()) - 1];
            item = new QTreeWidgetItem(parent);
            parents.resize(std::min(depth, parents.size()));
            parents.push_back(item);
        }
        item->setText(0, decoded(entry.name));
        if (!entry.local.empty()) {
            item->setData(0, kTopicRole, QString::fromStdString(topicPath(entry.local)));
        }
    }
    m_contents->expandAll();
    // A file without a table of contents shows no empty tree, only the topic.
    m_contents->setVisible(m_contents->topLevelItemCount() > 0);
}

void HelpViewerWindow::showHome() {
    showTopic(m_archive->defaultTopic());
}

void HelpViewerWindow::setTexts(const HelpViewerTexts& texts) {
    m_back->setText(texts.back);
    m_forward->setText(texts.forward);
    m_home->setText(texts.home);
}

void HelpViewerWindow::showTopic(const std::string& archivePath) {
    if (!archivePath.empty()) {
        m_browser->showTopic(archivePath);
    }
}

}  // namespace calvora::services::help_viewer
