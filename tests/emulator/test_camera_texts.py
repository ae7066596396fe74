"""Named profiles, the forms of the served texts and the write ranges taken from the parameter text."""

import json
import time
import unittest

import emu_testlib  # noqa: F401
import gvcp_packets as gp
from camera_texts import text_of
from event_log import EventLog
from feature_registers import FEATURE_REGISTERS
from gige_camera import GigeCamera
from scenario import Scenario, ScenarioError

ADDRESS = {feature_id: address for feature_id, _, address in FEATURE_REGISTERS}


def camera(entry):
    return GigeCamera("127.0.0.2", 3956, Scenario(entry), EventLog(time.monotonic), time.monotonic)


def served(cam, block):
    return text_of(cam.model.block_named(block).data)


class ProfileTest(unittest.TestCase):
    def test_profile_and_scenario_sections_merge(self):
        cam = camera({"profile": "type_2002_old_firmware", "identity": {"serial": "P1"}})
        self.assertEqual(2002, cam.identity.device_type)
        self.assertEqual("1.3.0.0_230601", cam.identity.firmware)
        self.assertEqual("P1", cam.identity.serial)
        self.assertEqual("1.3.0.0_230601", served(cam, "FIREWARE_VER_REQ"))

    def test_profiles_set_versions_texts_and_status(self):
        cam = camera({"profile": "new_filter_model"})
        self.assertEqual("1.2.12", served(cam, "ALGO_VER_REG"))
        self.assertEqual({}, json.loads(served(cam, "FILTER_MEM_ADDR")))
        status = camera({"profile": "depth_only", "registers": {"0x10000064": 3}})
        self.assertEqual(3, status.model.registers[0x10000064].value)
        self.assertNotIn("rgb_width", served(status, "CAPABILITY_ADDR"))

    def test_unknown_profile_or_form_is_refused(self):
        for entry in ({"profile": "nonesuch"}, {"texts": {"parameter": "garbled"}}, {"texts": {"other": "empty"}}):
            with self.subTest(entry=entry):
                with self.assertRaises(ScenarioError):
                    Scenario(entry)


class TextFormTest(unittest.TestCase):
    def test_empty_cut_off_and_not_json(self):
        whole = served(camera({}), "CAPABILITY_ADDR")
        cam = camera({"texts": {"parameter": "cut_off", "function": "empty", "filter": "not_json"}})
        cut = served(cam, "CAPABILITY_ADDR")
        self.assertTrue(whole.startswith(cut) and 0 < len(cut) < len(whole))
        with self.assertRaises(ValueError):
            json.loads(cut)
        self.assertEqual("", served(cam, "FUNC_CAPABILITY_ADDR"))
        with self.assertRaises(ValueError):
            json.loads(served(cam, "FILTER_MEM_ADDR"))


class WriteRangeTest(unittest.TestCase):
    def write(self, cam, feature_id, value):
        self.assertEqual(gp.STATUS_SUCCESS, cam.model.write_register(ADDRESS[feature_id], value))
        return cam.model.registers[ADDRESS[feature_id]].value

    def test_writes_keep_to_the_served_range(self):
        text = {"capability_list": [{"tof_gain": {"min": 2, "max": 9, "support": 1}},
                                    {"rgb_gain": {"min": 0, "max": 5, "support": 2}}]}
        cam = camera({"memory": {"CAPABILITY_ADDR": {"json": text}}})
        self.assertEqual(9, self.write(cam, 1005, 40))
        self.assertEqual(2, self.write(cam, 1005, 0))
        self.assertEqual(40, self.write(cam, 1052, 40), "a read-only entry gives no range")

    def test_a_range_of_the_scenario_wins(self):
        cam = camera({"features": {"1001": {"min": 0, "max": 100}}})
        self.assertEqual(100, self.write(cam, 1001, 3000))
        self.assertEqual(4095, self.write(camera({}), 1001, 5000))

    def test_a_text_that_is_not_json_gives_no_ranges(self):
        cam = camera({"texts": {"parameter": "not_json"}})
        self.assertEqual(5000, self.write(cam, 1001, 5000))


if __name__ == "__main__":
    unittest.main()


class CapabilityMergeTest(unittest.TestCase):
    def test_entries_replace_their_key_or_are_appended(self):
        cam = camera({"capabilities": {
            "parameter": {"tof_gain": {"min": 2, "max": 8, "support": 1},
                          "can_baud_rate": {"min": 5000, "max": 1000000, "support": 1}},
            "function": {"enable_2d_hflip": 0}}})
        elements = json.loads(served(cam, "CAPABILITY_ADDR"))["capability_list"]
        keys = [next(iter(e)) for e in elements]
        self.assertEqual(1, keys.count("tof_gain"))
        self.assertEqual({"min": 2, "max": 8, "support": 1}, elements[keys.index("tof_gain")]["tof_gain"])
        self.assertEqual("can_baud_rate", keys[-1])
        self.assertIn({"enable_2d_hflip": 0}, json.loads(served(cam, "FUNC_CAPABILITY_ADDR"))["capability_list"])
        # The write range of a register follows the merged text.
        self.assertEqual((2, 8), cam.model.registers[ADDRESS[1005]].clamp)

    def test_unknown_text_is_refused(self):
        with self.assertRaises(ScenarioError):
            Scenario({"capabilities": {"filter": {}}})
