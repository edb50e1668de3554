// JSON and script values: json_encode and json_decode, the JSON form of ds_maps used by secure
// map files, and the conversions of single values that the object runtime's JSON object uses.
// JSON is parsed and built with json-c; texts are printed in the spaced form
// { "a": 1.000000, "b": [ 1.000000, "x" ] }, numbers with six decimals in every locale, and the
// non-finite numbers as NaN, Infinity and -Infinity, which the parser reads back.
#pragma once

#include <cstdint>
#include <string>

#include "vm/RValue.h"

struct json_object;
class CInstance;

// Deepest nesting of maps, lists and arrays that is converted; anything deeper becomes null,
// as does a map, list or array met again inside itself.
constexpr int32_t kJsonMaxDepth = 512;

// A new json-c object for the value (the caller releases it with json_object_put); null stands
// for JSON null. A real marked as a ds_map or ds_list id becomes that structure's object or
// array, a plain real a number, a string a string, an array one flat array of its rows, a
// pointer its eight hexadecimal digits, undefined an empty object, every other kind null.
json_object* JsonFromValue(const RValue* value);

// The object of a ds_map (members in the map's order; string keys as they are, real keys as
// their integer part; other keys skipped); null when the id names no map.
json_object* JsonFromDsMap(int32_t mapId);

// The value of a JSON scalar: null gives undefined, booleans the reals 1 and 0, numbers reals
// (integers read in full), strings strings. Objects and arrays give undefined: they become
// structures through DsMapFromJson and DsListFromJson.
void JsonToValue(json_object* object, RValue* out);

// A new ds_map (or ds_list) built from a JSON object (or array); nested objects and arrays
// become new structures stored as marked ids. Answers the new id.
int32_t DsMapFromJson(json_object* object);
int32_t DsListFromJson(json_object* array);

// The text form of a json-c object (null prints as null).
std::string Json_ToText(json_object* object);

// When mapId names a map, replaces the tracked text in *holder with a tracked copy of the map's
// JSON text; otherwise leaves it alone.
void Json_EncodeMap(int32_t mapId, char** holder);

// Parses text (-1 when it is not JSON whose top level is an object). With a negative mapId the
// result is a new map's id; otherwise the members are added to that map (keys it holds keep
// their values) and the result is -1.
int32_t Json_DecodeToMap(const char* text, int32_t mapId);

// The built-ins json_encode (map id -> text, "" for no map) and json_decode (text or number ->
// new map id, or -1).
void F_JsonEncode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonDecode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
