/*
 * Works out whether a log view needs only the log's new tail or all of it.
 */
#include "form/LogViewState.h"

LogViewState::Update LogViewState::Show(int32_t card, std::string_view log)
{
    // With 10 bytes shown, an unedited 14-byte log of the same card yields its last 4.
    const bool viewIsCurrent = card == shownCard_ && !editedByOperator_ && log.size() >= shownLength_;
    const Update update = viewIsCurrent ? Update{false, log.substr(shownLength_)} : Update{true, log};
    shownCard_ = card;
    shownLength_ = log.size();
    editedByOperator_ = false;
    return update;
}

void LogViewState::ShowOther()
{
    shownCard_ = -1;
    shownLength_ = 0;
    editedByOperator_ = false;
}
