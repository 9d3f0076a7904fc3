#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace values {

// The loosely typed value of a game variable: empty until first set, then a text,
// a 16-bit integer, a single or a double.
class Value
{
public:
    enum class Kind { Empty, Text, Integer, Single, Double };

    Value() = default;
    static Value text(const QString &t) { return Value(Storage(t)); }
    static Value integer(std::int16_t i) { return Value(Storage(i)); }
    static Value single(float f) { return Value(Storage(f)); }
    static Value real(double d) { return Value(Storage(d)); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isText() const { return kind() == Kind::Text; }

    // Meaningful only for the matching kind.
    const QString &asText() const { return std::get<QString>(storage_); }
    std::int16_t asInteger() const { return std::get<std::int16_t>(storage_); }
    float asSingle() const { return std::get<float>(storage_); }
    double asDouble() const { return std::get<double>(storage_); }

    // The numeric content of a number kind; empty counts as 0. Texts are not numbers here.
    double number() const;

    // The integer 1 added to this value: empty becomes the integer 1, an integer stays an
    // integer until it would leave 16 bits and then widens to a double, as variant
    // arithmetic widens instead of overflowing.
    Value plusOne() const;

    bool operator==(const Value &) const = default;

    using Storage = std::variant<std::monostate, QString, std::int16_t, float, double>;

private:
    explicit Value(Storage s) : storage_(std::move(s)) {}
    Storage storage_;
};

// kind() is the variant's index: its alternatives stand in the order of Kind.
template <Value::Kind k, typename T>
constexpr bool kindHolds =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(k), Value::Storage>, T>;
static_assert(std::variant_size_v<Value::Storage> == 5 &&
              kindHolds<Value::Kind::Empty, std::monostate> &&
              kindHolds<Value::Kind::Text, QString> &&
              kindHolds<Value::Kind::Integer, std::int16_t> &&
              kindHolds<Value::Kind::Single, float> && kindHolds<Value::Kind::Double, double>);

} // namespace values
