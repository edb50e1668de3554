// The built-in families as the design lists them, written out independently of the
// registration tables: the families in the order they are registered, each with its names in
// the order the design gives, each name's declared argument count and the flag of its record.
// The position of a name in this list is its function id, so a registration table that drops,
// adds, moves or miscounts a built-in shows up as a wrong id.
#pragma once

#include <cstdint>
#include <vector>

namespace builtin_families {

struct Row {
    const char* name;
    int32_t argc;  // -1: any number
    uint8_t flag = 0;
};

// "Game..": the instance, room and game built-ins of the group so far (its motion, path,
// planning and collision built-ins take their places when their modules come).
inline const std::vector<Row> kGame = {
    {"instance_find", 2}, {"instance_exists", 1}, {"instance_number", 1}, {"instance_create", 3}, {"instance_copy",
    1}, {"instance_change", 2}, {"instance_destroy", 0}, {"instance_sprite", 1}, {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6}, {"instance_activate_all", 0},
    {"instance_activate_object", 1}, {"instance_activate_region", 5}, {"room_goto", 1}, {"room_goto_previous", 0},
    {"room_goto_next", 0}, {"room_previous", 1}, {"room_next", 1}, {"room_restart", 0}, {"game_end", 0},
    {"game_restart", 0}, {"game_load", 1}, {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1},
    {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}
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

struct Family {
    const char* label;
    const std::vector<Row>* rows;
};

// The families that register built-ins today, in the order of the registration.
inline const std::vector<Family> kFamilies = {
    {"Game..", &kGame},   {"Math..", &kMath},       {"File..", &kFile},         {"Interaction..", &kInteraction},
    {"Misc..", &kMisc},   {"DS..", &kDS},           {"Gamepad..", &kGamepad},   {"Buffers..", &kBuffers},
};

}  // namespace builtin_families
