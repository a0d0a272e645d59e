#pragma once

#include <QChar>
#include <QString>

// The number in each analog-input label: four decimals, halves away from
// zero, right-aligned in ten characters and never cut; scientific notation
// with up to 18 significant digits from 10^18 in magnitude; "INF", "-INF"
// and "NAN" right-aligned as well. A rounded zero has no minus sign.
QString FormatAnalog(double value, QChar decimalSeparator);

// The external temperature in °C from its raw reading.
double ExternalTemperature(double reading);

// A digital level: "HIGH" for a set bit, "low" for a clear one.
QString LevelText(bool bitSet);
