#include "services/widgets/desktop_shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace calvora::services::widgets {

bool DesktopShellOpen::open(std::string_view target) {
    const QUrl url = QUrl::fromEncoded(
        QByteArray(target.data(), static_cast<qsizetype>(target.size())), QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace calvora::services::widgets
