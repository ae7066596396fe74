#pragma once

// The parameter text of a new locator (no settings files): "R", "t", then the table in its order.
inline constexpr const char* kDefaultParameterText = R"({
  "R": [
    0.0,
    0.0,
    0.0
  ],
  "t": [
    0.0,
    0.0,
    0.0
  ],
  "two_leg": 0,
  "locate_hole": 0,
  "ground_y": -100,
  "min_leg": 45,
  "max_leg": 170,
  "thickness": 15,
  "x-client": "none",
  "orientation": 0,
  "min_z": 1200,
  "max_z": 3200,
  "min_x": -980,
  "max_x": 980,
  "scan_step": 2,
  "quad": 0,
  "scan_range": 50,
  "log_level": 0,
  "cutting_height": 55,
  "space_dist": 25,
  "max_legwidth_diff": 50,
  "min_hole": 220,
  "max_hole": 700,
  "leg_dist_min": 500,
  "leg_dist_max": 1600,
  "denoise_search_radius": 25,
  "denoise_min_pts": 20,
  "bar_check_dist": 100,
  "bar_search_y": 12,
  "max_hole_diff": 91,
  "search_height": 256,
  "bar_percent": 98
})";
