#pragma once

#include <string>

// What the timing test writes to the card's log, step by step.
inline const std::string kStarted = "Watchdog timing started...";
inline const std::string kPet1 = "Petting watchdog, pet 1 of 3...";
inline const std::string kPet2 = "Petting watchdog, pet 2 of 3...";
inline const std::string kPet3 = "Petting watchdog, pet 3 of 3...";
inline const std::string kWaiting = "Waiting for timeout...";
inline const std::string kTimedOut = "Watchdog timed out.";
inline const std::string kTimedOutEarly = "Watchdog timed out early!";
inline const std::string kCancelled = "Watchdog timing cancelled.";
