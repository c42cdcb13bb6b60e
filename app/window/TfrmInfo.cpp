/*
 * Builds the report dialog: a read-only plain-text memo named "Log" filling a vertical layout and
 * owned by the dialog.
 */
#include "window/TfrmInfo.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace calvora::window {

TfrmInfo::TfrmInfo(QWidget* parent) : QDialog(parent), m_log(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral("Report"));
    m_log->setObjectName(QStringLiteral("Log"));
    m_log->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    resize(420, 320);
}

}  // namespace calvora::window
