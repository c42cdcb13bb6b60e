/*
 * A QTextBrowser that shows topics from a ChmArchive. Pages are addressed with a "chm" scheme, and
 * loadResource serves every in-file resource, such as pages, images and stylesheets, from the
 * archive. Clicked links with any other scheme go to the shell instead of the browser.
 */
#include "services/help_viewer/chm_text_browser.h"

namespace calvora::services::help_viewer {
namespace {

const QString kScheme = QStringLiteral("chm");

bool insideTheFile(const QUrl& url) {
    // URLs with no scheme count as inside the file.
    return url.scheme() == kScheme || url.scheme().isEmpty();
}

}  // namespace

ChmTextBrowser::ChmTextBrowser(std::shared_ptr<const ChmArchive> archive,
                               platform::ShellOpen& shell, QWidget* parent)
    : QTextBrowser(parent), m_archive(std::move(archive)), m_shell(shell) {
    // Automatic link handling is turned off so that every click reaches followLink through
    // anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { followLink(url); });
}

QUrl ChmTextBrowser::topicUrl(const std::string& archivePath) {
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(QString::fromUtf8(help_viewer::archivePath(archivePath)));
    return url;
}

void ChmTextBrowser::showTopic(const std::string& archivePath) {
    setSource(topicUrl(archivePath));
}

QVariant ChmTextBrowser::loadResource(int type, const QUrl& name) {
    QUrl url = name;
    if (url.isRelative()) {
        // A relative name is resolved against the current page: "img/a.png" on chm:/dir/page.htm
        // becomes chm:/dir/img/a.png.
        url = source().resolved(name);
    }
    if (!insideTheFile(url)) {
        return {};
    }
    const auto bytes = m_archive->read(url.path(QUrl::FullyDecoded).toStdString());
    if (!bytes) {
        // A missing HTML page gets a short placeholder; a missing resource of any other type gets
        // nothing.
        if (type == QTextDocument::HtmlResource) {
            return QStringLiteral(
                "<html><body><p>This topic is not in the help file.</p>"
                "</body></html>");
        }
        return {};
    }
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

void ChmTextBrowser::followLink(const QUrl& url) {
    if (insideTheFile(url)) {
        setSource(url);
        return;
    }
    // The external URL is passed to the shell in its encoded form.
    m_shell.open(url.toEncoded().toStdString());
}

}  // namespace calvora::services::help_viewer
