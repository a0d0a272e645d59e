#include "form/LogViewState.h"

LogViewState::Update LogViewState::Show(int32_t card, std::string_view log)
{
    const bool viewIsCurrent = card == m_shownCard && !m_editedByOperator && log.size() >= m_shownLength;
    const Update update = viewIsCurrent ? Update{false, log.substr(m_shownLength)} : Update{true, log};
    m_shownCard = card;
    m_shownLength = log.size();
    m_editedByOperator = false;
    return update;
}

void LogViewState::ShowOther()
{
    m_shownCard = -1;
    m_shownLength = 0;
    m_editedByOperator = false;
}
