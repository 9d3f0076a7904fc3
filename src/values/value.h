#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace values {

// The loosely typed value of a game variable: empty until first set, then a text,
// a 16-bit integer, a single or a double.
class Value
{
public:
    enum class Kind { Empty, Text, Integer, Single, Double };

    Value() = default;
    static Value text(const QString &t) { return Value(Storage(std::in_place_index<1>, t)); }
    static Value integer(std::int16_t i) { return Value(Storage(std::in_place_index<2>, i)); }
    static Value single(float f) { return Value(Storage(std::in_place_index<3>, f)); }
    static Value real(double d) { return Value(Storage(std::in_place_index<4>, d)); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isText() const { return kind() == Kind::Text; }

    // Meaningful only for the matching kind.
    const QString &asText() const { return std::get<1>(storage_); }
    std::int16_t asInteger() const { return std::get<2>(storage_); }
    float asSingle() const { return std::get<3>(storage_); }
    double asDouble() const { return std::get<4>(storage_); }

    // The numeric content of a number kind; empty counts as 0. Texts are not numbers here.
    double number() const;

    // The integer 1 added to this value: empty becomes the integer 1, an integer stays an
    // integer until it would leave 16 bits and then widens to a double, as variant
    // arithmetic widens instead of overflowing.
    Value plusOne() const;

    bool operator==(const Value &) const = default;

private:
    using Storage = std::variant<std::monostate, QString, std::int16_t, float, double>;
    explicit Value(Storage s) : storage_(std::move(s)) {}
    Storage storage_;
};

} // namespace values
