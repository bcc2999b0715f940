#pragma once

// Frames of the scale formats for the benchmarks: a stable gross weight in kilograms without
// decimals, in the shapes the indicator manuals give (the scale simulator sends the same).
#include <string>

// The formats by their names in Formato_BLn, and "digits" for bare digit runs.
inline bool IsScaleFormat(const std::string &format)
{
    return format == "toledo" || format == "sics" || format == "sma" || format == "nci"
        || format == "ascii";
}

// Scales of these formats send a frame only when asked.
inline bool AnswersOnlyWhenAsked(const std::string &format)
{
    return format == "sics" || format == "sma" || format == "nci";
}

inline std::string Padded(long long weight, size_t width, char fill)
{
    std::string digits = std::to_string(weight);
    return digits.size() < width ? std::string(width - digits.size(), fill) + digits : digits;
}

// One stable frame of the format showing weight (0 to 999999).
inline std::string StableFrame(const std::string &format, long long weight)
{
    if (format == "toledo") // STX, words A (no decimals), B (gross, kg), C; weight; tare; CR
        return std::string("\x02*0 ") + Padded(weight, 6, '0') + "000000\r";
    if (format == "sics")
        return "S S " + Padded(weight, 10, ' ') + " kg\r\n";
    if (format == "sma") // LF, status, range 1, gross, no motion, reserved; weight; unit; CR
        return "\n 1G  " + Padded(weight, 10, ' ') + "kg \r";
    if (format == "nci") // LF, weight, unit, CR LF, status: still, not at zero, in range, gross
        return "\n" + Padded(weight, 7, ' ') + "kg\r\n0p0\r\x03";
    if (format == "ascii")
        return "ST,GS,+" + Padded(weight, 6, '0') + "kg\r\n";
    return "<+" + Padded(weight, 7, '0') + ">";
}
