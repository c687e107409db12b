// Photos of retail barcodes drawn as a camera sees them: bars of any width in pixels, at any
// phase and turn (each pixel takes the share of ink that falls in it), softened, with sensor
// noise; each drawn from a seed, for the grid bench and the tests of hard readings.
#pragma once

#include "recognition_fixtures.h"
#include "scanner/barcode_detector.h"

#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vorla::test {

// One symbol to draw: its modules from the first bar to the last (an add-on beside it), and
// the payload the scan reports for it.
struct Symbol
{
    std::vector<bool> modules;
    int mainModules = 0;
    std::string truth;
    // What the symbol prints when that is not its truth: its symbology and digits.
    std::string printed = {};
};

// A photo, its pixels grey, with the payload the scan should give and how it was drawn.
struct Photo
{
    cv::Mat pixels;
    std::string truth;
    std::string description;
    bool png = false;
    int quality = 90;
};

inline std::string digits(std::mt19937 &random, int count)
{
    std::string text;
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < count; ++i)
        text += char('0' + digit(random));
    return text;
}

// What the decoder reads on a clean drawing of the symbol: the payload as the scan reports it.
inline std::string truthOf(ZXing::BarcodeFormat format, const std::string &contents)
{
    const QImage clean = barcodeSymbol(format, contents, 4)
                             .convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(clean.constBits(), clean.width(), clean.height(),
        ZXing::ImageFormat::Lum, clean.bytesPerLine());
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format));
    return ZXingBarcodeDetector::normalizedPayload(
        result.format() == ZXing::BarcodeFormat::UPCA, QString::fromStdString(result.text()))
        .toStdString();
}

inline Symbol symbolOf(std::mt19937 &random, bool longOnly, bool mayHaveAddOn)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double kind = longOnly ? unit(random) * 0.8 : unit(random);
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::EAN13;
    std::string contents;
    if (kind < 0.6) {
        contents = digits(random, 12);
    } else if (kind < 0.8) {
        format = ZXing::BarcodeFormat::UPCA;
        contents = digits(random, 11);
    } else if (kind < 0.9) {
        format = ZXing::BarcodeFormat::EAN8;
        contents = digits(random, 7);
    } else {
        format = ZXing::BarcodeFormat::UPCE;
        // Number system 0: the first of seven digits.
        contents = digits(random, 7);
        contents[0] = '0';
    }
    const ZXing::BitMatrix bits
        = ZXing::MultiFormatWriter(format).setMargin(0).encode(contents, 0, 0);
    Symbol symbol;
    for (int x = 0; x < bits.width(); ++x)
        symbol.modules.push_back(bits.get(x, 0));
    symbol.mainModules = bits.width();
    const bool long13 = format == ZXing::BarcodeFormat::EAN13 || format == ZXing::BarcodeFormat::UPCA;
    if (mayHaveAddOn && long13 && unit(random) < 0.3) {
        symbol.modules.resize(symbol.modules.size() + 9, false);
        const std::vector<bool> addOn = addOnModules(digits(random, unit(random) < 0.5 ? 2 : 5));
        symbol.modules.insert(symbol.modules.end(), addOn.begin(), addOn.end());
    }
    symbol.truth = truthOf(format, contents);
    return symbol;
}

// The check digit a retail code's other digits call for (GTIN: weights 3 and 1 from the right).
inline char checkDigitOf(const std::string &data)
{
    int sum = 0;
    for (size_t i = 0; i < data.size(); ++i)
        sum += (data[data.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - sum % 10) % 10);
}

// The UPC-A data digits (without check) a UPC-E code's number system and six digits stand for.
inline std::string expandedUpcE(const std::string &code)
{
    const std::string d = code.substr(1, 6);
    const char last = d[5];
    std::string body;
    if (last <= '2')
        body = d.substr(0, 2) + last + "0000" + d.substr(2, 3);
    else if (last == '3')
        body = d.substr(0, 3) + "00000" + d.substr(3, 2);
    else if (last == '4')
        body = d.substr(0, 4) + "00000" + d[4];
    else
        body = d.substr(0, 5) + "0000" + last;
    return code.substr(0, 1) + body;
}

// The modules of a retail symbol printed with `digits` as they are, their last the check digit
// whether it fits or not: EAN-13 (13 digits; a UPC-A is one with a leading 0), EAN-8 (8) or
// UPC-E (8: number system, six digits, check), from the first bar to the last.
inline std::vector<bool> retailModules(ZXing::BarcodeFormat format, const std::string &digits)
{
    static const char *const kLeft[] = { "0001101", "0011001", "0010011", "0111101", "0100011",
        "0110001", "0101111", "0111011", "0110111", "0001011" };
    static const char *const kFirstDigitParities[] = { "OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO",
        "OEOOEE", "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO" };
    static const char *const kUpcEParities[] = { "EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
        "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE" };
    std::string bits = "101";
    // Odd parity is the left pattern, even its mirror inverted, the right side its inverse.
    auto digit = [&](char c, char parity) {
        std::string pattern = kLeft[c - '0'];
        if (parity == 'E' || parity == 'R')
            for (char &b : pattern)
                b = b == '1' ? '0' : '1';
        if (parity == 'E')
            pattern = std::string(pattern.rbegin(), pattern.rend());
        bits += pattern;
    };
    if (format == ZXing::BarcodeFormat::UPCE) {
        std::string parities = kUpcEParities[digits[7] - '0'];
        if (digits[0] == '1')
            for (char &p : parities)
                p = p == 'E' ? 'O' : 'E';
        for (int i = 0; i < 6; ++i)
            digit(digits[size_t(1 + i)], parities[size_t(i)]);
        bits += "010101";
    } else {
        const bool eight = format == ZXing::BarcodeFormat::EAN8;
        const std::string left = eight ? digits.substr(0, 4) : digits.substr(1, 6);
        const std::string right = eight ? digits.substr(4, 4) : digits.substr(7, 6);
        const std::string parities = eight ? "OOOO" : kFirstDigitParities[digits[0] - '0'];
        for (size_t i = 0; i < left.size(); ++i)
            digit(left[i], parities[i]);
        bits += "01010";
        for (const char c : right)
            digit(c, 'R');
        bits += "101";
    }
    std::vector<bool> modules;
    for (const char b : bits)
        modules.push_back(b == '1');
    return modules;
}

// A retail symbol printed with a wrong check digit: mostly the check digit of its neighbour, the
// number with one 1 read as 7 (or back) or one 2 as 8, which differs only in how wide its bars
// are; otherwise any wrong digit. Its truth is empty: no code is printed.
inline Symbol wrongCheckSymbol(std::mt19937 &random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double kind = unit(random);
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::EAN13;
    std::string data = digits(random, 12);
    if (kind < 0.25) {
        data[0] = '0';
    } else if (kind < 0.5) {
        format = ZXing::BarcodeFormat::EAN8;
        data = digits(random, 7);
    } else if (kind < 0.75) {
        format = ZXing::BarcodeFormat::UPCE;
        data = digits(random, 7);
        data[0] = '0';
    }
    const bool upcE = format == ZXing::BarcodeFormat::UPCE;
    auto checkOf
        = [upcE](const std::string &d) { return checkDigitOf(upcE ? expandedUpcE(d) : d); };
    // A UPC-E's first digit is its number system, an EAN-13's is only its left half's parities.
    const size_t from = format == ZXing::BarcodeFormat::EAN8 ? 0 : 1;
    const size_t at = from + size_t(random() % (data.size() - from));
    static const char kNeighbour[] = { '0', '7', '8', '3', '4', '5', '6', '1', '2', '9' };
    char check = 0;
    if (unit(random) < 0.8) {
        const char pairs[] = { '1', '7', '2', '8' };
        data[at] = pairs[random() % 4];
        std::string neighbour = data;
        neighbour[at] = kNeighbour[data[at] - '0'];
        check = checkOf(neighbour);
        // A UPC-E's last digit decides how it expands: its neighbour's check can fit it too.
        if (check == checkOf(data))
            check = char('0' + (check - '0' + 1) % 10);
    } else {
        check = char('0' + (checkOf(data) - '0' + 1 + int(random() % 9)) % 10);
    }
    Symbol symbol;
    symbol.modules = retailModules(format, data + check);
    symbol.mainModules = int(symbol.modules.size());
    const char *name = format == ZXing::BarcodeFormat::EAN8 ? "EAN-8"
        : upcE                                              ? "UPC-E"
        : data[0] == '0'                                    ? "UPC-A"
                                                            : "EAN-13";
    symbol.printed = std::string(name) + " " + data + check;
    return symbol;
}

// Paper filling the photo, the light falling off across it, with a few soft shapes printed on it.
inline cv::Mat sleeve(std::mt19937 &random, int width, int height)
{
    std::uniform_real_distribution<double> unit(0, 1);
    cv::Mat picture(height, width, CV_32F);
    const double base = 120 + 80 * unit(random);
    const double slopeX = (unit(random) - 0.5) * 60 / width;
    const double slopeY = (unit(random) - 0.5) * 60 / height;
    for (int y = 0; y < height; ++y) {
        float *row = picture.ptr<float>(y);
        for (int x = 0; x < width; ++x)
            row[x] = float(base + slopeX * x + slopeY * y);
    }
    for (int i = 0; i < 6; ++i) {
        const cv::Point centre(int(unit(random) * width), int(unit(random) * height));
        const cv::Size axes(int(20 + unit(random) * width / 5), int(20 + unit(random) * height / 5));
        cv::ellipse(picture, centre, axes, unit(random) * 180, 0, 360,
            cv::Scalar(40 + 180 * unit(random)), cv::FILLED, cv::LINE_AA);
    }
    return picture;
}

// Draws `symbol` on a white label centred at `centre`, `module` pixels a module, turned by
// `degrees`: each pixel takes the share of ink that falls in it (4 x 4 samples).
inline void drawLabel(cv::Mat &picture, const Symbol &symbol, cv::Point2d centre, double module,
    double degrees)
{
    constexpr double kQuiet = 11;
    const double width = double(symbol.modules.size());
    const double barHeight = symbol.mainModules * 0.6;
    const double radians = degrees * M_PI / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double halfWidth = (width / 2 + kQuiet) * module;
    const double halfHeight = (barHeight / 2 + 5) * module;
    const double reach = std::hypot(halfWidth, halfHeight) + 2;
    const int left = std::max(0, int(centre.x - reach));
    const int right = std::min(picture.cols - 1, int(centre.x + reach));
    const int top = std::max(0, int(centre.y - reach));
    const int bottom = std::min(picture.rows - 1, int(centre.y + reach));
    constexpr double kInk = 30;
    constexpr double kPaper = 235;
    for (int y = top; y <= bottom; ++y) {
        float *row = picture.ptr<float>(y);
        for (int x = left; x <= right; ++x) {
            double sum = 0;
            int onLabel = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - 0.5 - centre.x;
                    const double dy = y + (sy + 0.5) / 4 - 0.5 - centre.y;
                    const double u = (dx * c + dy * s) / module + width / 2;
                    const double v = (-dx * s + dy * c) / module + barHeight / 2;
                    if (u < -kQuiet || u >= width + kQuiet || v < -5 || v >= barHeight + 5)
                        continue;
                    ++onLabel;
                    const bool ink = u >= 0 && u < width && v >= 0 && v < barHeight
                        && symbol.modules[size_t(u)];
                    sum += ink ? kInk : kPaper;
                }
            }
            if (onLabel > 0)
                row[x] = float((sum + row[x] * (16 - onLabel)) / 16);
        }
    }
}

inline Photo photoOf(const std::string &name, unsigned seed, int index)
{
    std::mt19937 random(seed * 100'003u + unsigned(index));
    std::uniform_real_distribution<double> unit(0, 1);
    const bool twelveMP = name.rfind("12 MP", 0) == 0;
    const bool tilted45 = name.rfind("44-48", 0) == 0;
    const bool twice = name.rfind("beside", 0) == 0;
    const bool wrongCheck = name.rfind("wrong check", 0) == 0;
    const bool sharp = name.find("sharp") != std::string::npos;
    const int width = twelveMP ? 4000 : 1000;
    const int height = twelveMP ? 3000 : 750;

    double module = 2.0;
    if (name.rfind("1.8-2.2", 0) == 0 || twice)
        module = 1.8 + 0.4 * unit(random);
    else if (tilted45)
        module = 1.9 + 0.2 * unit(random);
    else if (twelveMP)
        module = 1.2 + 2.3 * unit(random);
    else if (sharp)
        module = 3.0 + 0.5 * unit(random);
    else if (wrongCheck)
        module = 1.5 + 2.0 * unit(random);
    double degrees = 12 * unit(random);
    if (name.find("upright") != std::string::npos || unit(random) < 0.2)
        degrees = 0;
    if (tilted45)
        degrees = 44 + 4 * unit(random);
    if (unit(random) < 0.5)
        degrees = -degrees;
    const double sigma = sharp ? 0.3 + 0.3 * unit(random) : 0.5 + 0.4 * unit(random);

    Photo photo;
    const Symbol symbol
        = wrongCheck ? wrongCheckSymbol(random) : symbolOf(random, tilted45 || twice, !twelveMP);
    photo.truth = symbol.truth;
    cv::Mat picture = sleeve(random, width, height);
    const cv::Point2d centre(width * (0.3 + 0.4 * unit(random)), height * (0.35 + 0.3 * unit(random)));
    if (twice) {
        // Two copies side by side, as on a sleeve and its shrink-wrap sticker.
        const double apart = (double(symbol.modules.size()) + 30) * module;
        const double r = degrees * M_PI / 180;
        const cv::Point2d step(apart / 2 * std::cos(r), apart / 2 * std::sin(r));
        drawLabel(picture, symbol, cv::Point2d(width / 2.0, height / 2.0) - step, module, degrees);
        drawLabel(picture, symbol, cv::Point2d(width / 2.0, height / 2.0) + step, module, degrees);
    } else {
        drawLabel(picture, symbol, centre, module, degrees);
    }
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), sigma);
    cv::Mat noise(picture.size(), CV_32F);
    cv::theRNG().state = random();
    cv::randn(noise, 0, 2.0);
    picture += noise;
    picture.convertTo(photo.pixels, CV_8U);
    photo.png = unit(random) < 0.2;
    photo.quality = twelveMP ? 80 + int(16 * unit(random)) : 50 + int(46 * unit(random));
    char text[160];
    std::snprintf(text, sizeof text, "%.2f px, %.1f deg, blur %.2f, %s %d", module, degrees,
        sigma, photo.png ? "PNG" : "JPEG", photo.png ? 0 : photo.quality);
    photo.description = text;
    if (!symbol.printed.empty())
        photo.description += ", printed " + symbol.printed;
    return photo;
}

// The photo as a file of its own format, as the image scan reads one.
inline QByteArray encoded(const Photo &photo)
{
    const QImage image(photo.pixels.data, photo.pixels.cols, photo.pixels.rows,
        int(photo.pixels.step), QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, photo.png ? "PNG" : "JPEG", photo.png ? -1 : photo.quality);
    return bytes;
}

} // namespace vorla::test
