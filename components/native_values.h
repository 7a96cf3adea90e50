// Field values between the engine's stored form (the bytes a record holds
// for a field, little-endian) and the framework's native form (see
// framework/field.h). The conversions never read or write past either
// side's size.
#pragma once

#include <cstdint>

#include "engine/storage/field_definition.h"
#include "framework/db_types.h"

namespace tessil {

// The native size of a field of `type` whose definition size is `size`.
int NativeSize(TFieldType type, int size);
// `stored` holds field.stored_size bytes; `native` NativeSize bytes. A BCD
// destination is zero-filled first.
void StoredToNative(const TFieldDefinition& field, TFieldType type, const uint8_t* stored,
                    uint8_t* native);
// `stored` receives field.stored_size bytes.
void NativeToStored(const TFieldDefinition& field, TFieldType type, const uint8_t* native,
                    uint8_t* stored);

}  // namespace tessil
