#pragma once

#include "platform/ole/OleVariant.h"

#include <initializer_list>
#include <string_view>

// Late-bound calls by member name: each resolves the name, then invokes it, both with the
// system default locale. A failure raises EOleException.
namespace ole {

OleVariant propertyGet(const OleVariant& object, std::u16string_view name,
                       std::initializer_list<OleVariant> args = {});
void propertyPut(const OleVariant& object, std::u16string_view name, const OleVariant& value);
OleVariant methodCall(const OleVariant& object, std::u16string_view name,
                      std::initializer_list<OleVariant> args = {});
// A method call that asks for no result.
void procedureCall(const OleVariant& object, std::u16string_view name);

// Creates the server's application object for a ProgID.
OleVariant createOleObject(std::u16string_view progId);

} // namespace ole
