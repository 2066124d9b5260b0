#include "output/item.h"

#include "output/printed_number.h"

namespace fbwidth::output {

Item::Item(std::int16_t number) : is_number_(true), number_(printed_integer(number)) {
  text_ = number_;
}

Item::Item(std::int32_t number) : is_number_(true), number_(printed_integer(number)) {
  text_ = number_;
}

Item::Item(std::int64_t number) : is_number_(true), number_(printed_integer(number)) {
  text_ = number_;
}

Item::Item(float number) : is_number_(true), number_(printed_real(number)) {
  text_ = number_;
}

}  // namespace fbwidth::output
