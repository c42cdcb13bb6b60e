#pragma once

#include <cstdint>
#include <string>

namespace calvora::services::update {

// What the user sees of an update run: the download progress window and the one question.
class UpdateRunView {
public:
    virtual ~UpdateRunView() = default;

    // The progress window for file index (from 1) of count.
    virtual void showProgress(const std::string& fileName, int index, int count) = 0;
    // Bytes of the current file; total 0 when not yet known. False when the user cancelled.
    // Lets pending window events run, as the download blocks the interface thread.
    virtual bool progress(std::uint64_t received, std::uint64_t total) = 0;
    virtual void hideProgress() = 0;
    // "Shutdown application to update executable files ?" with Yes and No; true for Yes.
    virtual bool confirmShutdown(const std::u16string& text) = 0;
    // Ends the program after a new copy of it has been started.
    virtual void closeApplication() = 0;
};

}  // namespace calvora::services::update
