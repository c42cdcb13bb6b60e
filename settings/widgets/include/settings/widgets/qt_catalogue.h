#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "settings/language_manager.h"

class QTranslator;

namespace calvora::settings::widgets {

// Qt's own texts (the standard buttons of message boxes, the edit fields' menus) in the
// program's language: Qt's catalogue "qtbase" of the current language is installed in the
// application while that language is current, and removed when it changes, so a box opened
// after a change speaks the new language. English needs no catalogue; where the language has
// none, Qt's texts stay English. Create it before the language is first set; it does not own
// the manager.
class QtCatalogue final : public LanguageSink {
public:
    // folder: where Qt's catalogues are (qtbase_hu.qm, ...).
    explicit QtCatalogue(LanguageManager& manager, QString folder = qtTranslationsFolder());
    ~QtCatalogue() override;
    QtCatalogue(const QtCatalogue&) = delete;
    QtCatalogue& operator=(const QtCatalogue&) = delete;

    void languageChanged(const LanguageManager& manager) override;

    // Whether one of Qt's catalogues is installed now.
    bool installed() const { return m_translator != nullptr; }
    // The folder of the Qt libraries' catalogues.
    static QString qtTranslationsFolder();

private:
    void install(std::uint16_t langId);
    void remove();

    LanguageManager& m_manager;
    QString m_folder;
    std::unique_ptr<QTranslator> m_translator;
};

}  // namespace calvora::settings::widgets
