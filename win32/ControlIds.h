#pragma once

// Control ids: the table row plus this, clear of IDOK and IDCANCEL, which
// IsDialogMessageW sends for Enter and Escape.
inline constexpr int kFirstControlId = 100;
