#include "app/format_workflow.h"

namespace calvora::app {

FormatWorkflow::FormatWorkflow(WorkflowServices services, FormatterView& view)
    : m_services(services), m_view(view) {}

FormatWorkflow::~FormatWorkflow() = default;

void FormatWorkflow::doFrmtDskClick() {}
void FormatWorkflow::doAbortClick() {}
void FormatWorkflow::btnConclusionClick() {}
void FormatWorkflow::Timer1Timer() {}
void FormatWorkflow::FormatProgress(std::int32_t, bool& Cancel) {
    Cancel = m_abortRequested;
}
void FormatWorkflow::FormatInfoLine(const std::string&, bool& Cancel) {
    Cancel = m_abortRequested;
}

}  // namespace calvora::app
