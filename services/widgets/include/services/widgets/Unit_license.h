#pragma once

#include <QDialog>
#include <memory>

#include "settings/language_manager.h"
#include "settings/widgets/TDKLanguageController.h"

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace calvora::services::widgets {

// The end-user agreement, shown modally at start while LastChoice/License is on. A language
// file may replace its text as a whole.
class TfrmLicenseAgreement final : public QDialog {
public:
    explicit TfrmLicenseAgreement(settings::LanguageManager& languages, QWidget* parent = nullptr);
    ~TfrmLicenseAgreement() override;

    // The hidden "Show License" box only mirrors the stored choice.
    void setCheckBoxLicense(bool checked);
    bool checkBoxLicense() const;
    // Centred on the desktop, modal; returns when "&Next >>" or the close box is pressed.
    void showModally();

    // The agreement's built-in English text.
    static QString englishAgreement();

private:
    void btnCloseClick();

    QTextEdit* m_richEditLicense = nullptr;
    QCheckBox* m_checkBoxLicense = nullptr;
    QPushButton* m_btnClose = nullptr;
    std::unique_ptr<settings::widgets::TDKLanguageController> m_languageController;
};

}  // namespace calvora::services::widgets
