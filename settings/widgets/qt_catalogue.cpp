/*
 * Keeps at most one Qt translator installed in the application, matching the manager's current
 * language. The constructor registers as a sink and then installs for the current language. Each
 * change removes the old translator before trying the new one, and the destructor unregisters
 * before removing. A translator becomes owned only when both loading and installing succeed.
 */
#include "settings/widgets/qt_catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "settings/language_locale.h"

namespace calvora::settings::widgets {

QtCatalogue::QtCatalogue(LanguageManager& manager, QString folder)
    : m_manager(manager), m_folder(std::move(folder)) {
    m_manager.addSink(this);
    install(m_manager.currentLanguageId());
}

QtCatalogue::~QtCatalogue() {
    m_manager.removeSink(this);
    remove();
}

QString QtCatalogue::qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void QtCatalogue::languageChanged(const LanguageManager& manager) {
    remove();
    install(manager.currentLanguageId());
}

void QtCatalogue::install(std::uint16_t langId) {
    if (langId == kLangEnglishUs) {
        return;  // Qt's texts are English already
    }
    const std::string name = localeNameOfLangId(langId);
    if (name.empty()) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    // "qtbase_pt_BR.qm", then "qtbase_pt.qm", ...; nothing found leaves Qt in English.
    if (!translator->load(QLocale(QString::fromStdString(name)), QStringLiteral("qtbase"),
                          QStringLiteral("_"), m_folder) ||
        !QCoreApplication::installTranslator(translator.get())) {
        // The local translator is discarded here, so m_translator stays null, remove() has nothing
        // to undo, and installed() reports false.
        return;
    }
    m_translator = std::move(translator);
}

void QtCatalogue::remove() {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
}

}  // namespace calvora::settings::widgets
