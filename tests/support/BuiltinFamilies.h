// The built-in families as the design lists them, written out independently of the
// registration tables: the families in the order they are registered, each with its names in
// the order the design gives, each name's declared argument count and the flag of its record.
// The position of a name in this list is its function id, so a registration table that drops,
// adds, moves or miscounts a built-in shows up as a wrong id.
#pragma once

#include <cstdint>
#include <vector>

namespace builtin_families {

// One built-in as the design declares it. The row holds no id: that comes from where the row
// stands, so rows may not be sorted, merged or tidied. Counting from 0, move_random is position 0,
// rectangle_in_circle is 90 as the last of the 91 rows of kGame, and is_bool, the first row of
// kMath, is 91. A row put into the middle of kGame therefore moves every later position by one, in
// its own family and in all the families registered after it. A new built-in goes here at the same
// place as in the registration.
struct Row {
    // Points at a string literal, so nothing owns or frees it; compare it by its text, not by its
    // address. The spelling is part of the expectation: "$ERROR" and "ERROR" are two rows, and so
    // are the color and colour forms in kGraphics. A name need not be unique. In kServiceOperators
    // device_mouse_x_to_gui stands at index 4 with no arguments and again at index 6 with one, and
    // a lookup by name finds the first. A check that goes from name to id has to allow for that at
    // indexes 6 and 7.
    const char* name;
    // Signed because -1 is a value of its own: max and ds_list_add take any number, while 0, as
    // for game_end, means no arguments at all. A row written without a count would still compile
    // and declare 0, so give it every time. Copy the count from the design instead of working it
    // out from the name: external_define0 to external_define4 climb from 3 to 7, but
    // external_define5 to external_define8 all declare 3, while external_call5 to external_call8
    // go on climbing from 6 to 9.
    int32_t argc;  // -1: any number
    // The optional third value of a row. {"place_free", 2} leaves it at 0, and {"mp_linear_path",
    // 5, 1} sets it to 1; in a row such as {"ds_exists", 2, 1} the count comes first, and swapping
    // the two still compiles. The rows kMisc describes as left out stay in this list all the same,
    // so a walk over positions must skip them itself when they are not registered: window_handle
    // is index 25 of kMisc with the 21 external rows and index 4 without them. Streamed with <<, a
    // uint8_t prints as a character, so cast it for a message.
    uint8_t flag = 0;
};

// "Game..": motion and planning, collision queries, instances, rooms, the game and geometry; the
// planners that write paths carry the flag 1.
inline const std::vector<Row> kGame = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact", 1}, {"move_contact_solid", 2},
    {"move_contact_all", 2}, {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce", 1},
    {"move_bounce_solid", 1}, {"move_bounce_all", 1}, {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2},
    {"distance_to_point", 2}, {"distance_to_object", 1}, {"path_start", 4}, {"path_end", 0},
    {"mp_linear_step", 4}, {"mp_linear_path", 5, 1}, {"mp_linear_step_object", 4},
    {"mp_linear_path_object", 5, 1}, {"mp_potential_settings", 4}, {"mp_potential_step", 4},
    {"mp_potential_path", 6, 1}, {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6, 1},
    {"mp_grid_create", 6, 1}, {"mp_grid_destroy", 1, 1}, {"mp_grid_clear_all", 1, 1}, {"mp_grid_clear_cell", 3, 1},
    {"mp_grid_clear_rectangle", 5, 1}, {"mp_grid_add_cell", 3, 1}, {"mp_grid_get_cell", 3, 1},
    {"mp_grid_add_rectangle", 5, 1}, {"mp_grid_add_instances", 3, 1}, {"mp_grid_path", 7, 1},
    {"mp_grid_draw", 1, 1}, {"mp_grid_to_ds_grid", 2, 1}, {"collision_point", 5}, {"collision_rectangle", 7},
    {"collision_circle", 6}, {"collision_ellipse", 7}, {"collision_line", 7}, {"instance_find", 2},
    {"instance_exists", 1}, {"instance_number", 1}, {"instance_position", 3}, {"instance_nearest", 3},
    {"instance_furthest", 3}, {"instance_place", 3}, {"instance_create", 3}, {"instance_copy", 1},
    {"instance_change", 2}, {"instance_destroy", 0}, {"instance_sprite", 1}, {"position_empty", 2},
    {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4}, {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6}, {"instance_activate_all", 0},
    {"instance_activate_object", 1}, {"instance_activate_region", 5}, {"room_goto", 1}, {"room_goto_previous", 0},
    {"room_goto_next", 0}, {"room_previous", 1}, {"room_next", 1}, {"room_restart", 0}, {"game_end", 0},
    {"game_restart", 0}, {"game_load", 1}, {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1},
    {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}, {"point_in_rectangle", 6},
    {"point_in_triangle", 8}, {"point_in_circle", 5}, {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10},
    {"rectangle_in_circle", 7}
};

// "Math..": only clamp and lerp carry the flag 1.
inline const std::vector<Row> kMath = {
    {"is_bool", 1}, {"is_real", 1}, {"is_string", 1}, {"is_array", 1}, {"is_undefined", 1}, {"is_int32", 1},
    {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1}, {"is_matrix", 1}, {"array_length_1d", 1},
    {"array_length_2d", 2}, {"array_height_2d", 1}, {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3},
    {"array_set_post", 3}, {"array_get_2D", 3}, {"array_set_2D", 4}, {"array_set_2D_pre", 4}, {"array_set_2D_post",
    4}, {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_use_old_version", 1},
    {"random_set_seed", 1}, {"random_get_seed", 0}, {"randomize", 0}, {"abs", 1}, {"round", 1}, {"floor", 1},
    {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10",
    1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin",
    1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1}, {"darctan2", 2}, {"degtorad", 1},
    {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1}, {"min3", 3}, {"max3", 3}, {"mean", -1},
    {"median", -1}, {"choose", -1}, {"clamp", 3, 1}, {"lerp", 3, 1}, {"real", 1}, {"string", 1}, {"int64", 1},
    {"ptr", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1}, {"string_length", 1}, {"string_pos",
    2}, {"string_copy", 3}, {"string_char_at", 2}, {"string_ord_at", 2}, {"string_byte_length", 1},
    {"string_byte_at", 2}, {"string_set_byte_at", 3}, {"string_delete", 3}, {"string_insert", 3}, {"string_lower",
    1}, {"string_upper", 1}, {"string_repeat", 2}, {"string_letters", 1}, {"string_digits", 1},
    {"string_lettersdigits", 1}, {"string_replace", 3}, {"string_replace_all", 3}, {"string_count", 2},
    {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2}, {"point_distance_3d", 6},
    {"dot_product", 4}, {"dot_product_normalised", 4}, {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6},
    {"math_set_epsilon", 1}, {"math_get_epsilon", 0}, {"angle_difference", 2}
};

// "File..": binary and text files, directories, file names, program start, ini files, http, json
// and zip, 72 rows with the flag 0 and a fixed count. It is written here after kMath but
// registered after kGraphics, and kFamilies decides the positions, not the order of the
// definitions. Two sets of text file names stand side by side and are easy to mix up: past the
// opening calls, the file_text_ form takes one argument more than its short form.
// file_text_write_string declares 2 and file_write_string 1; file_text_close declares 1 and
// file_close 0.
inline const std::vector<Row> kFile = {
    {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
    {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
    {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
    {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1}, {"file_text_read_real", 1},
    {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1}, {"file_text_write_string", 2},
    {"file_text_write_real", 2}, {"file_text_writeln", 1}, {"file_open_read", 1}, {"file_open_write", 1},
    {"file_open_append", 1}, {"file_close", 0}, {"file_read_string", 0}, {"file_read_real", 0}, {"file_readln", 0},
    {"file_eof", 0}, {"file_write_string", 1}, {"file_write_real", 1}, {"file_writeln", 0}, {"file_exists", 1},
    {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1}, {"directory_create", 1},
    {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0},
    {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1}, {"filename_dir", 1}, {"filename_drive", 1},
    {"filename_ext", 1}, {"filename_change_ext", 2}, {"execute_program", 3}, {"execute_shell", 2},
    {"parameter_count", 0}, {"parameter_string", 1}, {"environment_get_variable", 1}, {"ini_open_from_string", 1},
    {"ini_open", 1}, {"ini_close", 0}, {"ini_read_string", 3}, {"ini_read_real", 3}, {"ini_write_string", 3},
    {"ini_write_real", 3}, {"ini_key_exists", 2}, {"ini_section_exists", 1}, {"ini_key_delete", 2},
    {"ini_section_delete", 1}, {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4},
    {"json_encode", 1}, {"json_decode", 1}, {"zip_unzip", 2}
};

// "Misc..": the names that call into native libraries carry the flag 1 and are left out while
// such calls are off.
inline const std::vector<Row> kMisc = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3},
    {"external_define", -1, 1}, {"external_call", -1, 1}, {"external_free", 1, 1}, {"external_define0", 3, 1},
    {"external_call0", 1, 1}, {"external_define1", 4, 1}, {"external_call1", 2, 1}, {"external_define2", 5, 1},
    {"external_call2", 3, 1}, {"external_define3", 6, 1}, {"external_call3", 4, 1}, {"external_define4", 7, 1},
    {"external_call4", 5, 1}, {"external_define5", 3, 1}, {"external_call5", 6, 1}, {"external_define6", 3, 1},
    {"external_call6", 7, 1}, {"external_define7", 3, 1}, {"external_call7", 8, 1}, {"external_define8", 3, 1},
    {"external_call8", 9, 1}, {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", 1},
    {"show_debug_overlay", 1}, {"set_program_priority", 1}, {"set_application_title", 1}, {"alarm_set", 2},
    {"alarm_get", 1}, {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_array_get", 2},
    {"variable_global_array2_get", 3}, {"variable_global_set", 2}, {"variable_global_array_set", 3},
    {"variable_global_array2_set", 4}, {"variable_local_exists", 1}, {"variable_local_get", 1},
    {"variable_local_array_get", 2}, {"variable_local_array2_get", 3}, {"variable_local_set", 2},
    {"variable_local_array_set", 3}, {"variable_local_array2_set", 4}, {"clipboard_has_text", 0},
    {"clipboard_set_text", 1}, {"clipboard_get_text", 0}, {"date_current_datetime", 0}, {"date_current_date", 0},
    {"date_current_time", 0}, {"date_create_datetime", 6}, {"date_create_date", 3}, {"date_create_time", 3},
    {"date_valid_datetime", 6}, {"date_valid_date", 3}, {"date_valid_time", 3}, {"date_inc_year", 2},
    {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2}, {"date_inc_hour", 2}, {"date_inc_minute", 2},
    {"date_inc_second", 2}, {"date_get_year", 1}, {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1},
    {"date_get_hour", 1}, {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1},
    {"date_get_day_of_year", 1}, {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1},
    {"date_get_second_of_year", 1}, {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2},
    {"date_day_span", 2}, {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2},
    {"date_compare_datetime", 2}, {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1},
    {"date_time_of", 1}, {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1},
    {"date_days_in_month", 1}, {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1},
    {"date_set_timezone", 1}, {"date_get_timezone", 0}
};

// "DS..": every name carries the flag 1.
inline const std::vector<Row> kDS = {
    {"ds_set_precision", 1, 1}, {"ds_exists", 2, 1}, {"ds_stack_create", 0, 1}, {"ds_stack_destroy", 1, 1},
    {"ds_stack_clear", 1, 1}, {"ds_stack_copy", 2, 1}, {"ds_stack_size", 1, 1}, {"ds_stack_empty", 1, 1},
    {"ds_stack_push", -1, 1}, {"ds_stack_pop", 1, 1}, {"ds_stack_top", 1, 1}, {"ds_stack_write", 1, 1},
    {"ds_stack_read", 2, 1}, {"ds_queue_create", 0, 1}, {"ds_queue_destroy", 1, 1}, {"ds_queue_clear", 1, 1},
    {"ds_queue_copy", 2, 1}, {"ds_queue_size", 1, 1}, {"ds_queue_empty", 1, 1}, {"ds_queue_enqueue", -1, 1},
    {"ds_queue_dequeue", 1, 1}, {"ds_queue_head", 1, 1}, {"ds_queue_tail", 1, 1}, {"ds_queue_write", 1, 1},
    {"ds_queue_read", 2, 1}, {"ds_list_create", 0, 1}, {"ds_list_destroy", 1, 1}, {"ds_list_clear", 1, 1},
    {"ds_list_copy", 2, 1}, {"ds_list_size", 1, 1}, {"ds_list_empty", 1, 1}, {"ds_list_add", -1, 1},
    {"ds_list_insert", 3, 1}, {"ds_list_replace", 3, 1}, {"ds_list_delete", 2, 1}, {"ds_list_find_index", 2, 1},
    {"ds_list_find_value", 2, 1}, {"ds_list_mark_as_list", 2, 1}, {"ds_list_mark_as_map", 2, 1}, {"ds_list_sort", 2,
    1}, {"ds_list_shuffle", 1, 1}, {"ds_list_write", 1, 1}, {"ds_list_read", 2, 1}, {"ds_list_set", 3, 1},
    {"ds_list_set_post", 3, 1}, {"ds_list_set_pre", 3, 1}, {"ds_map_create", 0, 1}, {"ds_map_destroy", 1, 1},
    {"ds_map_clear", 1, 1}, {"ds_map_copy", 2, 1}, {"ds_map_size", 1, 1}, {"ds_map_empty", 1, 1}, {"ds_map_add", 3,
    1}, {"ds_map_set", 3, 1}, {"ds_map_set_pre", 3, 1}, {"ds_map_set_post", 3, 1}, {"ds_map_add_list", 3, 1},
    {"ds_map_add_map", 3, 1}, {"ds_map_replace", 3, 1}, {"ds_map_replace_list", 3, 1}, {"ds_map_replace_map", 3, 1},
    {"ds_map_delete", 2, 1}, {"ds_map_exists", 2, 1}, {"ds_map_find_value", 2, 1}, {"ds_map_find_previous", 2, 1},
    {"ds_map_find_next", 2, 1}, {"ds_map_find_first", 1, 1}, {"ds_map_find_last", 1, 1}, {"ds_map_write", 1, 1},
    {"ds_map_read", 2, 1}, {"ds_map_secure_save", 2, 1}, {"ds_map_secure_load", 1, 1}, {"ds_priority_create", 0, 1},
    {"ds_priority_destroy", 1, 1}, {"ds_priority_clear", 1, 1}, {"ds_priority_copy", 2, 1}, {"ds_priority_size", 1,
    1}, {"ds_priority_empty", 1, 1}, {"ds_priority_add", 3, 1}, {"ds_priority_change_priority", 3, 1},
    {"ds_priority_find_priority", 2, 1}, {"ds_priority_delete_value", 2, 1}, {"ds_priority_delete_min", 1, 1},
    {"ds_priority_find_min", 1, 1}, {"ds_priority_delete_max", 1, 1}, {"ds_priority_find_max", 1, 1},
    {"ds_priority_write", 1, 1}, {"ds_priority_read", 2, 1}, {"ds_grid_create", 2, 1}, {"ds_grid_destroy", 1, 1},
    {"ds_grid_copy", 2, 1}, {"ds_grid_resize", 3, 1}, {"ds_grid_width", 1, 1}, {"ds_grid_height", 1, 1},
    {"ds_grid_clear", 2, 1}, {"ds_grid_set", 4, 1}, {"ds_grid_set_pre", 4, 1}, {"ds_grid_set_post", 4, 1},
    {"ds_grid_add", 4, 1}, {"ds_grid_multiply", 4, 1}, {"ds_grid_set_region", 6, 1}, {"ds_grid_add_region", 6, 1},
    {"ds_grid_multiply_region", 6, 1}, {"ds_grid_set_disk", 5, 1}, {"ds_grid_add_disk", 5, 1},
    {"ds_grid_multiply_disk", 5, 1}, {"ds_grid_set_grid_region", 8, 1}, {"ds_grid_add_grid_region", 8, 1},
    {"ds_grid_multiply_grid_region", 8, 1}, {"ds_grid_get", 3, 1}, {"ds_grid_get_sum", 5, 1}, {"ds_grid_get_max", 5,
    1}, {"ds_grid_get_min", 5, 1}, {"ds_grid_get_mean", 5, 1}, {"ds_grid_get_disk_sum", 4, 1},
    {"ds_grid_get_disk_max", 4, 1}, {"ds_grid_get_disk_min", 4, 1}, {"ds_grid_get_disk_mean", 4, 1},
    {"ds_grid_value_exists", 6, 1}, {"ds_grid_value_x", 6, 1}, {"ds_grid_value_y", 6, 1},
    {"ds_grid_value_disk_exists", 5, 1}, {"ds_grid_value_disk_x", 5, 1}, {"ds_grid_value_disk_y", 5, 1},
    {"ds_grid_shuffle", 1, 1}, {"ds_grid_write", 1, 1}, {"ds_grid_read", 2, 1}, {"ds_grid_sort", 3, 1}
};

// "Buffers..", first part: 34 rows, all with the flag 0. kVertexBuffers carries on under the same
// label, so a row added at the end here still moves all the vertex buffer rows and the families
// after them. The four _ext names each declare two arguments more than their plain form:
// buffer_save 2 and buffer_save_ext 4, buffer_load 1 and buffer_load_ext 3, and likewise for
// base64_decode and create_from_vertex_buffer. Take care with buffer_create_from_vertex_buffer,
// which belongs here with 3 arguments, and vertex_create_buffer_from_buffer, which belongs to
// kVertexBuffers with 2.
inline const std::vector<Row> kBuffers = {
    {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
    {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
    {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
    {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
    {"buffer_copy", 5}, {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2},
    {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
    {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1}, {"buffer_get_surface", 5},
    {"buffer_set_surface", 5}, {"buffer_create_from_vertex_buffer", 3}, {"buffer_create_from_vertex_buffer_ext", 5},
    {"buffer_copy_from_vertex_buffer", 5}
};

// "Graphic..": the display and window, the drawing state and shapes, textures, text, sprites and
// backgrounds, tiles, surfaces, skeletons and vector-sprite anti-aliasing.
inline const std::vector<Row> kGraphics = {
    {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0}, {"display_get_frequency", 0},
    {"display_get_orientation", 0}, {"display_set_size", 2}, {"display_set_colordepth", 1},
    {"display_set_frequency", 1}, {"display_set_all", 4}, {"display_test_all", 4}, {"display_reset", 2},
    {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0}, {"display_mouse_set", 2}, {"draw_enable_drawevent", 1},
    {"display_get_windows_vertex_buffer_method", 0}, {"display_get_windows_alternate_sync", 0},
    {"display_set_windows_vertex_buffer_method", 1}, {"display_set_windows_alternate_sync", 1},
    {"window_set_visible", 1}, {"window_get_visible", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0},
    {"window_set_showborder", 1}, {"window_get_showborder", 0}, {"window_set_showicons", 1},
    {"window_get_showicons", 0}, {"window_set_stayontop", 1}, {"window_get_stayontop", 0}, {"window_set_sizeable", 1},
    {"window_get_sizeable", 0}, {"window_set_caption", 1}, {"window_get_caption", 0}, {"window_set_cursor", 1},
    {"window_get_cursor", 0}, {"window_set_color", 1}, {"window_set_colour", 1}, {"window_get_color", 0},
    {"window_get_colour", 0}, {"window_set_min_width", 1}, {"window_set_max_width", 1}, {"window_set_min_height", 1},
    {"window_set_max_height", 1}, {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4},
    {"window_center", 0}, {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
    {"window_get_height", 0}, {"window_get_visible_rects", 4}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0},
    {"window_mouse_set", 2}, {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1},
    {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0}, {"window_views_mouse_get_y", 0},
    {"window_views_mouse_set", 2}, {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2},
    {"draw_getpixel_ext", 2}, {"draw_set_color", 1}, {"draw_set_colour", 1}, {"draw_set_alpha", 1},
    {"draw_get_color", 0}, {"draw_get_colour", 0}, {"draw_get_alpha", 0}, {"make_color", 3}, {"make_colour", 3},
    {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3}, {"make_colour_hsv", 3},
    {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1}, {"colour_get_green", 1},
    {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1}, {"colour_get_hue", 1},
    {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1}, {"colour_get_value", 1},
    {"merge_color", 3}, {"merge_colour", 3}, {"draw_set_blend_mode", 1}, {"draw_set_blend_mode_ext", 2},
    {"draw_set_color_write_enable", 4}, {"draw_set_colour_write_enable", 4}, {"draw_set_alpha_test", 1},
    {"draw_set_alpha_test_ref_value", 1}, {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0},
    {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5},
    {"draw_rectangle", 5}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 7}, {"draw_triangle", 7}, {"draw_circle", 4},
    {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11}, {"draw_path", 4},
    {"draw_point_color", 3}, {"draw_point_colour", 3}, {"draw_line_color", 6}, {"draw_line_colour", 6},
    {"draw_line_width_color", 7}, {"draw_line_width_colour", 7}, {"draw_rectangle_color", 9},
    {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7}, {"draw_roundrect_colour", 7},
    {"draw_roundrect_color_ext", 9}, {"draw_roundrect_colour_ext", 9}, {"draw_triangle_color", 10},
    {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6}, {"draw_ellipse_color", 7},
    {"draw_ellipse_colour", 7}, {"draw_set_circle_precision", 1}, {"draw_primitive_begin", 1},
    {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0}, {"draw_vertex", 2}, {"draw_vertex_color", 4},
    {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4}, {"draw_vertex_texture_color", 6},
    {"draw_vertex_texture_colour", 6}, {"sprite_get_uvs", 2}, {"background_get_uvs", 2}, {"font_get_uvs", 2},
    {"sprite_get_texture", 2}, {"background_get_texture", 1}, {"font_get_texture", 1}, {"texture_exists", 1},
    {"texture_set_interpolation", 1}, {"texture_set_interpolation_ext", 2}, {"texture_set_blending", 1},
    {"texture_set_repeat", 1}, {"texture_set_repeat_ext", 2}, {"texture_get_width", 1}, {"texture_get_height", 1},
    {"texture_preload", 1}, {"texture_set_priority", 2}, {"draw_set_font", 1}, {"draw_set_halign", 1},
    {"draw_set_valign", 1}, {"string_width", 1}, {"string_height", 1}, {"string_width_ext", 3},
    {"string_height_ext", 3}, {"draw_text", 3}, {"draw_text_ext", 5}, {"draw_text_transformed", 6},
    {"draw_text_ext_transformed", 8}, {"draw_text_color", 8}, {"draw_text_colour", 8},
    {"draw_text_transformed_color", 11}, {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10},
    {"draw_text_ext_colour", 10}, {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
    {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11},
    {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
    {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4}, {"draw_sprite_tiled_ext", 8},
    {"draw_background", 3}, {"draw_background_ext", 8}, {"draw_background_stretched", 5},
    {"draw_background_stretched_ext", 7}, {"draw_background_part", 7}, {"draw_background_part_ext", 11},
    {"draw_background_general", 15}, {"draw_background_tiled", 3}, {"draw_background_tiled_ext", 7},
    {"shader_enable_corner_id", 1}, {"tile_get_x", 1}, {"tile_get_y", 1}, {"tile_get_left", 1}, {"tile_get_top", 1},
    {"tile_get_width", 1}, {"tile_get_height", 1}, {"tile_get_depth", 1}, {"tile_get_visible", 1},
    {"tile_get_xscale", 1}, {"tile_get_yscale", 1}, {"tile_get_blend", 1}, {"tile_get_alpha", 1},
    {"tile_get_background", 1}, {"tile_set_visible", 2}, {"tile_set_background", 2}, {"tile_set_region", 5},
    {"tile_set_position", 3}, {"tile_set_depth", 2}, {"tile_set_scale", 3}, {"tile_set_blend", 2},
    {"tile_set_alpha", 2}, {"tile_get_count", 0}, {"tile_get_id", 1}, {"tile_get_ids", 0},
    {"tile_get_ids_at_depth", 1}, {"tile_add", 8}, {"tile_exists", 1}, {"tile_delete", 1}, {"tile_layer_hide", 1},
    {"tile_layer_show", 1}, {"tile_layer_delete", 1}, {"tile_layer_shift", 3}, {"tile_layer_find", 3},
    {"tile_layer_delete_at", 3}, {"tile_layer_depth", 2}, {"surface_create", 2}, {"surface_create_ext", 3},
    {"surface_resize", 3}, {"surface_free", 1}, {"surface_exists", 1}, {"surface_get_width", 1},
    {"surface_get_height", 1}, {"surface_get_texture", 1}, {"surface_set_target", 1}, {"surface_set_target_ext", 2},
    {"surface_reset_target", 0}, {"draw_surface", 3}, {"draw_surface_ext", 8}, {"draw_surface_stretched", 5},
    {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7}, {"draw_surface_part_ext", 11},
    {"draw_surface_general", 15}, {"draw_surface_tiled", 3}, {"draw_surface_tiled_ext", 7}, {"surface_save", 2},
    {"surface_save_part", 6}, {"surface_getpixel", 3}, {"surface_getpixel_ext", 3}, {"surface_copy", 4},
    {"surface_copy_part", 8}, {"skeleton_animation_set", 1}, {"skeleton_animation_get", 0},
    {"skeleton_animation_mix", 3}, {"skeleton_animation_set_ext", 2}, {"skeleton_animation_get_ext", 1},
    {"skeleton_animation_get_duration", 1}, {"skeleton_animation_clear", 1}, {"skeleton_skin_set", 2},
    {"skeleton_skin_get", 2}, {"skeleton_attachment_set", 2}, {"skeleton_attachment_get", 2},
    {"skeleton_attachment_create", 1}, {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2},
    {"skeleton_bone_data_set", 2}, {"skeleton_bone_state_get", 2}, {"skeleton_bone_state_set", 2},
    {"draw_skeleton", 11}, {"draw_skeleton_time", 11}, {"draw_skeleton_collision", 9}, {"skeleton_animation_list", 2},
    {"skeleton_skin_list", 2}, {"skeleton_slot_data", 2}, {"draw_enable_swf_aa", 1}, {"draw_set_swf_aa_level", 1},
    {"draw_get_swf_aa_level", 0}
};

// The service family ("Vostrel.."): so far its display names (the GUI size and the application
// surface; the mouse-to-GUI pair stands twice, lookups find the first), then the object
// runtime's operators, which it registers last.
inline const std::vector<Row> kServiceOperators = {
    {"display_set_gui_size", 2}, {"display_get_gui_width", 0}, {"display_get_gui_height", 0},
    {"display_set_gui_maximise", 2}, {"device_mouse_x_to_gui", 0}, {"device_mouse_y_to_gui", 0},
    {"device_mouse_x_to_gui", 1}, {"device_mouse_y_to_gui", 1}, {"application_surface_draw_enable", 1, 1},
    {"application_get_position", 0}, {"application_surface_enable", 1, 1}, {"application_surface_is_enabled", 0, 1},
    {"$ERROR", 1, 1}, {"ERROR", 1, 1}, {"testFailed", 1, 1}, {"@@typeof@@", 1, 1}, {"@@new@@", 1, 1},
    {"@@delete@@", 1, 1}, {"@@try_hook@@", 2, 1}, {"@@try_unhook@@", 0, 1}, {"@@throw@@", 1, 1},
    {"@@finish_catch@@", 0, 1}, {"@@finish_finally@@", 0, 1}, {"@@script_ref@@", 0, 1}, {"@@instanceof@@", 2, 1},
    {"@@This@@", 0, 1}, {"@@GlobalScope@@", 0, 1}, {"@@NewArray@@", 0, 1}, {"@@NewObject@@", 0, 1},
    {"@@NewProperty@@", 0, 1}, {"@@ForInIterator@@", 0, 1}, {"@@ForInIteratorGetNext@@", 0, 1},
    {"@@ForInIteratorDelete@@", 0, 1}
};

// "Interaction..": the names in the design's registration order (the dialog, splash and
// high-score members report that they are not available yet, but hold their places).
inline const std::vector<Row> kInteraction = {
    {"splash_set_caption", 1}, {"splash_set_fullscreen", 1}, {"splash_set_border", 1}, {"splash_set_size", 2},
    {"splash_set_adapt", 1}, {"splash_set_top", 1}, {"splash_set_color", 1}, {"splash_set_main", 1},
    {"splash_set_scale", 1}, {"splash_set_cursor", 1}, {"splash_set_interrupt", 1}, {"splash_set_stop_key", 1},
    {"splash_set_stop_mouse", 1}, {"splash_show_video", 2}, {"splash_show_image", 2}, {"splash_show_text", 2},
    {"show_image", 3}, {"show_video", 3}, {"show_text", 4}, {"show_message", 1}, {"show_question", 1},
    {"show_message_async", 1}, {"show_question_async", 1}, {"show_error", 2}, {"show_info", 0}, {"load_info", 1},
    {"highscore_show", 1}, {"highscore_set_background", 1}, {"highscore_set_border", 1}, {"highscore_set_font", 3},
    {"highscore_set_strings", 3}, {"highscore_set_colors", 3}, {"highscore_show_ext", 7}, {"highscore_clear", 0},
    {"highscore_add", 2}, {"highscore_add_current", 0}, {"highscore_value", 1}, {"highscore_name", 1},
    {"draw_highscore", 4}, {"show_message_ext", 4}, {"message_background", 1}, {"message_button", 1},
    {"message_alpha", 1}, {"message_text_font", 4}, {"message_button_font", 4}, {"message_input_font", 4},
    {"message_mouse_color", 1}, {"message_input_color", 1}, {"message_position", 2}, {"message_size", 2},
    {"message_caption", 2}, {"show_menu", 2}, {"show_menu_pos", 4}, {"get_integer", 2}, {"get_integer_async", 2},
    {"get_string", 2}, {"get_string_async", 2}, {"get_login_async", 2}, {"get_color", 1}, {"get_open_filename", 2},
    {"get_save_filename", 2}, {"get_open_filename_ext", 4}, {"get_save_filename_ext", 4}, {"get_directory", 1},
    {"get_directory_alt", 2}, {"keyboard_get_numlock", 0}, {"keyboard_set_numlock", 1}, {"keyboard_key_press", 1},
    {"keyboard_key_release", 1}, {"keyboard_set_map", 2}, {"keyboard_get_map", 1}, {"keyboard_unset_map", 0},
    {"keyboard_check", 1}, {"keyboard_check_pressed", 1}, {"keyboard_check_released", 1},
    {"keyboard_check_direct", 1}, {"mouse_check_button", 1}, {"mouse_check_button_pressed", 1},
    {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0}, {"mouse_wheel_down", 0}, {"joystick_exists", 1},
    {"joystick_direction", 1}, {"joystick_name", 1}, {"joystick_axes", 1}, {"joystick_buttons", 1},
    {"joystick_has_pov", 1}, {"joystick_check_button", 2}, {"joystick_xpos", 1}, {"joystick_ypos", 1},
    {"joystick_zpos", 1}, {"joystick_rpos", 1}, {"joystick_upos", 1}, {"joystick_vpos", 1}, {"joystick_pov", 1},
    {"keyboard_clear", 1}, {"mouse_clear", 1}, {"io_clear", 0}, {"io_handle", 0}, {"device_mouse_dbclick_enable", 0},
    {"keyboard_wait", 0}, {"mouse_wait", 0}, {"browser_input_capture", 1}
};

// "Gamepad..".
inline const std::vector<Row> kGamepad = {
    {"gamepad_is_supported", 0}, {"gamepad_get_device_count", 0}, {"gamepad_is_connected", 1},
    {"gamepad_get_description", 1}, {"gamepad_get_button_threshold", 1}, {"gamepad_set_button_threshold", 2},
    {"gamepad_get_axis_deadzone", 1}, {"gamepad_set_axis_deadzone", 2}, {"gamepad_button_count", 1},
    {"gamepad_button_check", 2}, {"gamepad_button_check_pressed", 2}, {"gamepad_button_check_released", 2},
    {"gamepad_button_value", 2}, {"gamepad_axis_count", 1}, {"gamepad_axis_value", 2}, {"gamepad_set_vibration", 3},
    {"gamepad_set_color", 2}, {"gamepad_set_colour", 2}
};

// "Resource..": the font rows so far, in their places' order.
inline const std::vector<Row> kResource = {
    {"font_set_cache_size", 2}, {"font_name", 1}, {"font_exists", 1}, {"font_get_name", 1}, {"font_get_fontname", 1},
    {"font_get_size", 1}, {"font_get_bold", 1}, {"font_get_italic", 1}, {"font_get_first", 1}, {"font_get_last", 1},
    {"font_add", 6}, {"font_replace", 7}, {"font_add_sprite", 4}, {"font_add_sprite_ext", 4},
    {"font_replace_sprite", 5}, {"font_replace_sprite_ext", 5}, {"font_delete", 1}
};

// "3D..": mode and states, primitives and shapes, projections, the world transform, matrices,
// the frustum, lights, models and four drawing switches.
inline const std::vector<Row> kD3D = {
    {"d3d_start", 0}, {"d3d_end", 0}, {"d3d_set_perspective", 1}, {"d3d_set_hidden", 1}, {"d3d_set_depth", 1},
    {"d3d_set_lighting", 1}, {"d3d_set_shading", 1}, {"d3d_set_fog", 4}, {"d3d_set_culling", 1},
    {"d3d_set_zwriteenable", 1}, {"d3d_primitive_begin", 1}, {"d3d_primitive_begin_texture", 2},
    {"d3d_primitive_end", 0}, {"d3d_vertex", 3}, {"d3d_vertex_color", 5}, {"d3d_vertex_colour", 5},
    {"d3d_vertex_texture", 5}, {"d3d_vertex_texture_color", 7}, {"d3d_vertex_texture_colour", 7},
    {"d3d_vertex_normal", 6}, {"d3d_vertex_normal_color", 8}, {"d3d_vertex_normal_colour", 8},
    {"d3d_vertex_normal_texture", 8}, {"d3d_vertex_normal_texture_color", 10},
    {"d3d_vertex_normal_texture_colour", 10}, {"d3d_draw_block", 9}, {"d3d_draw_cylinder", 11},
    {"d3d_draw_cone", 11}, {"d3d_draw_ellipsoid", 10}, {"d3d_draw_wall", 9}, {"d3d_draw_floor", 9},
    {"d3d_set_projection", 9}, {"d3d_set_projection_ext", 13}, {"d3d_set_projection_ortho", 5},
    {"d3d_set_projection_perspective", 5}, {"d3d_transform_set_identity", 0}, {"d3d_transform_set_translation", 3},
    {"d3d_transform_set_scaling", 3}, {"d3d_transform_set_rotation_x", 1}, {"d3d_transform_set_rotation_y", 1},
    {"d3d_transform_set_rotation_z", 1}, {"d3d_transform_set_rotation_axis", 4}, {"d3d_transform_add_translation", 3},
    {"d3d_transform_add_scaling", 3}, {"d3d_transform_add_rotation_x", 1}, {"d3d_transform_add_rotation_y", 1},
    {"d3d_transform_add_rotation_z", 1}, {"d3d_transform_add_rotation_axis", 4}, {"d3d_transform_stack_clear", 0},
    {"d3d_transform_stack_empty", 0}, {"d3d_transform_stack_push", 0}, {"d3d_transform_stack_pop", 0},
    {"d3d_transform_stack_top", 0}, {"d3d_transform_stack_discard", 0}, {"d3d_transform_vertex", 3},
    {"matrix_get", 1}, {"matrix_set", 2}, {"matrix_build", 9}, {"matrix_multiply", 2}, {"frustum_build", 0},
    {"frustum_test_sphere", 4}, {"d3d_light_define_ambient", 1}, {"d3d_light_define_direction", 5},
    {"d3d_light_define_point", 6}, {"d3d_light_enable", 2}, {"d3d_model_create", 0}, {"d3d_model_destroy", 1},
    {"d3d_model_clear", 1}, {"d3d_model_load", 2}, {"d3d_model_save", 2}, {"d3d_model_draw", 5},
    {"d3d_model_primitive_begin", 2}, {"d3d_model_primitive_end", 1}, {"d3d_model_vertex", 4},
    {"d3d_model_vertex_color", 6}, {"d3d_model_vertex_colour", 6}, {"d3d_model_vertex_texture", 6},
    {"d3d_model_vertex_texture_color", 8}, {"d3d_model_vertex_texture_colour", 8}, {"d3d_model_vertex_normal", 7},
    {"d3d_model_vertex_normal_color", 9}, {"d3d_model_vertex_normal_colour", 9},
    {"d3d_model_vertex_normal_texture", 9}, {"d3d_model_vertex_normal_texture_color", 11},
    {"d3d_model_vertex_normal_texture_colour", 11}, {"d3d_model_block", 9}, {"d3d_model_cylinder", 11},
    {"d3d_model_cone", 11}, {"d3d_model_ellipsoid", 10}, {"d3d_model_wall", 9}, {"d3d_model_floor", 9},
    {"Vostrel_EnableAlphaBlend", 1}, {"draw_enable_alphablend", 1}, {"draw_texture_flush", 0}, {"draw_flush", 0},
};

// The vertex buffers, registered right after the buffers.
// "Particle..": types, systems, particles, emitters and effects, every record with the flag 1;
// the fourteen colour setters in the design's own order after part_type_gravity.
inline const std::vector<Row> kParticle = {
    {"part_type_create", 0, 1}, {"part_type_destroy", 1, 1}, {"part_type_exists", 1, 1}, {"part_type_clear", 1, 1},
    {"part_type_shape", 2, 1}, {"part_type_sprite", 5, 1}, {"part_type_size", 5, 1}, {"part_type_scale", 3, 1},
    {"part_type_life", 3, 1}, {"part_type_step", 3, 1}, {"part_type_death", 3, 1}, {"part_type_speed", 5, 1},
    {"part_type_direction", 5, 1}, {"part_type_orientation", 6, 1}, {"part_type_gravity", 3, 1},
    {"part_type_color_mix", 3, 1}, {"part_type_color_rgb", 7, 1}, {"part_type_color_hsv", 7, 1},
    {"part_type_color1", 2, 1}, {"part_type_color2", 3, 1}, {"part_type_color3", 4, 1}, {"part_type_color", 4, 1},
    {"part_type_colour_mix", 3, 1}, {"part_type_colour_rgb", 7, 1}, {"part_type_colour_hsv", 7, 1},
    {"part_type_colour1", 2, 1}, {"part_type_colour2", 3, 1}, {"part_type_colour3", 4, 1},
    {"part_type_colour", 4, 1}, {"part_type_alpha1", 2, 1}, {"part_type_alpha2", 3, 1}, {"part_type_alpha3", 4, 1},
    {"part_type_alpha", 4, 1}, {"part_type_blend", 2, 1}, {"part_system_create", 0, 1},
    {"part_system_destroy", 1, 1}, {"part_system_exists", 1, 1}, {"part_system_clear", 1, 1},
    {"part_system_draw_order", 2, 1}, {"part_system_depth", 2, 1}, {"part_system_position", 3, 1},
    {"part_system_automatic_update", 2, 1}, {"part_system_automatic_draw", 2, 1}, {"part_system_update", 1, 1},
    {"part_system_drawit", 1, 1}, {"part_particles_create", 5, 1}, {"part_particles_create_color", 6, 1},
    {"part_particles_create_colour", 6, 1}, {"part_particles_clear", 1, 1}, {"part_particles_count", 1, 1},
    {"part_emitter_create", 1, 1}, {"part_emitter_destroy", 2, 1}, {"part_emitter_destroy_all", 1, 1},
    {"part_emitter_exists", 2, 1}, {"part_emitter_clear", 2, 1}, {"part_emitter_region", 8, 1},
    {"part_emitter_burst", 4, 1}, {"part_emitter_stream", 4, 1}, {"effect_create_below", 5, 1},
    {"effect_create_above", 5, 1}, {"effect_clear", 0, 1},
};

// "Buffers..", second part: 22 rows with the flag 0. vertex_create_buffer comes directly after
// buffer_copy_from_vertex_buffer, 34 places after buffer_create. In the vertex_float names the
// count is one more than the digit, so vertex_float1 declares 2 and vertex_float4 declares 5;
// vertex_ubyte4 follows the same pattern with 5. The colour is declared in two ways, vertex_colour
// with 3 arguments and vertex_argb with 2. Unlike kGraphics, this list has no second row with the
// color spelling, and adding one for symmetry would shift the rows behind it.
inline const std::vector<Row> kVertexBuffers = {
    {"vertex_create_buffer", 0}, {"vertex_create_buffer_ext", 1}, {"vertex_delete_buffer", 1}, {"vertex_begin", 2},
    {"vertex_end", 1}, {"vertex_position", 3}, {"vertex_position_3d", 4}, {"vertex_colour", 3}, {"vertex_argb", 2},
    {"vertex_texcoord", 3}, {"vertex_normal", 4}, {"vertex_float1", 2}, {"vertex_float2", 3}, {"vertex_float3", 4},
    {"vertex_float4", 5}, {"vertex_ubyte4", 5}, {"vertex_submit", 3}, {"vertex_freeze", 1}, {"vertex_get_number", 1},
    {"vertex_get_buffer_size", 1}, {"vertex_create_buffer_from_buffer", 2}, {"vertex_create_buffer_from_buffer_ext", 4},
};

// "Shaders..": the shaders, then the vertex formats.
inline const std::vector<Row> kShaders = {
    {"shader_set", 1}, {"shader_reset", 1}, {"shader_get_uniform", 2}, {"shader_get_sampler_index", 2},
    {"shader_set_uniform_i", -1}, {"shader_set_uniform_f", -1}, {"shader_set_uniform_i_array", 2},
    {"shader_set_uniform_f_array", 2}, {"shader_set_uniform_matrix", 1}, {"shader_set_uniform_matrix_array", 2},
    {"shader_is_compiled", 1}, {"shaders_are_supported", 0}, {"texture_set_stage", 2}, {"texture_get_texel_width", 1},
    {"texture_get_texel_height", 1},
};
// "Shaders..", second part: 9 rows with the flag 0, placed after the 15 rows of kShaders, so
// vertex_format_begin is 15 places after shader_set. Two rows declare arguments,
// vertex_format_add_custom with 2 and vertex_format_delete with 1. The others declare 0, so a call
// to begin, to end or to one of the plain add names does not say which format it works on. The
// spelling is textcoord here but texcoord in vertex_texcoord of kVertexBuffers; keep both as they
// are, since a built-in is looked up by its name.
inline const std::vector<Row> kVertexFormats = {
    {"vertex_format_begin", 0}, {"vertex_format_add_position", 0}, {"vertex_format_add_position_3d", 0},
    {"vertex_format_add_colour", 0}, {"vertex_format_add_normal", 0}, {"vertex_format_add_textcoord", 0},
    {"vertex_format_add_custom", 2}, {"vertex_format_end", 0}, {"vertex_format_delete", 1},
};

// One run of rows registered together. A position is found by walking kFamilies from the front,
// adding the size of each list passed and then the index inside the list reached. Measured from
// buffer_create, for example, vertex_begin is 34 rows of kBuffers plus its index 3, so 37 places
// on, and vertex_format_begin is 34 + 22 + 15 = 71 places on. The order of the entries in
// kFamilies is thus as much a part of the expectation as the order of the rows: swapping two
// entries changes positions although no row was touched.
struct Family {
    // For grouping and messages, not a key: kFamilies has 16 entries but 14 different labels,
    // since "Buffers.." and "Shaders.." each stand twice, once for each of their two lists. A
    // search by label that stops at the first match would find kBuffers and miss kVertexBuffers,
    // or find kShaders and miss kVertexFormats. To collect a whole family, go through all the
    // entries and join those with an equal label, comparing the text and not the pointers.
    const char* label;
    // Borrowed, not owned: it points at one of the lists above, which live until the program ends,
    // so a Family can be copied freely and must not delete it. Every entry of kFamilies sets it,
    // so a walk can use it without a null check; an entry added without a list would break that.
    // Because it is a pointer and not a copy, a row added to a list is seen here at once. A new
    // list, however, takes part only after it gets its own entry in kFamilies, at its place in the
    // registration.
    const std::vector<Row>* rows;
};

// The families that register built-ins today, in the order of the registration.
inline const std::vector<Family> kFamilies = {
    {"Game..", &kGame},       {"Math..", &kMath}, {"Graphic..", &kGraphics}, {"File..", &kFile},
    {"Resource..", &kResource}, {"Interaction..", &kInteraction}, {"3D..", &kD3D}, {"Particle..", &kParticle}, {"Misc..", &kMisc}, {"DS..", &kDS}, {"Gamepad..", &kGamepad},
    {"Buffers..", &kBuffers}, {"Buffers..", &kVertexBuffers}, {"Shaders..", &kShaders}, {"Shaders..", &kVertexFormats},
    {"Vostrel..", &kServiceOperators},
};

}  // namespace builtin_families
