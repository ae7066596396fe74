"""The exported C interface of libcamlink.so, loaded the way an application loads it.

Each case that depends on how the library was loaded runs in a fresh Python process, because the
processing library is bound once, while Camlink loads."""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

LIB = os.environ["CAMLINK_LIB"]
DATAFUSE = os.environ["DATAFUSE_LIB"]

# The whole exported interface; nothing else (no C++ symbol) may leave the library.
EXPORTS = set("""
GetFeatureString SqGetApiVersion SqGetErrorStateString SqGetErrorString
SqSetInfoOutput SqLog SqLogEx
SqGetDeviceList SqOpenDevice SqOpenDevice_ SqCloseDevice SqSetCameraIp SqSetCameraProp
SqGetIntValue SqGetFloatValue SqGetBoolValue SqGetStringValue SqGetPtrValue
SqSetIntValue SqSetFloatValue SqSetBoolValue SqSetStringValue SqSetCmd SqSpecialControl
SqRegisterFrameCallback SqUnregisterFrameCallback SqRegisterCameraStatusCallback
SqUnregisterCameraStatusCallback SqRegisterImuDataCallback SqUnregisterImuDataCallback
SqRegisterMsopDataCallback SqUnregisterMsopDataCallback
SqStartStream SqStopStream SqStartMsop SqStopMsop SqCaptureOnce
SqOperCustomReg SqOperCustomMem SqReadUserData SqWriteUserData SqSetRegValue
SqSaveXYZ SqSaveJsonConf SqSetParamPath SqUpLoadFiles SqSetCapability SqSetAttribute SqSetROI
SqGetLastError SqGetLastErrorCode
SqSetGpuEnable SqGetGpuEnable SqSetLoadCv SqSetParallelThread SqSetPtpEnable SqGetPtpEnable
SqSetJpegDecodeMethod SqGetFrequency SqGetMDepthAmp SqGetRays SqSetRegister
""".split()) | {
    # SqGetDeviceList(QzDeviceInfo**, int*, QZ_DEVICE_SERIALS): the C++ overload beside the C export.
    "_Z15SqGetDeviceListPP12QzDeviceInfoPii",
}


def run_child(lib_path, body, cwd, library_path=None):
    """Runs body in a new interpreter with `lib` loaded from lib_path (LD_LIBRARY_PATH as given, else
    unset); returns its stdout."""
    code = textwrap.dedent(
        """
        import ctypes, sys
        lib = ctypes.CDLL(sys.argv[1])
        for f in ("SqGetErrorStateString", "SqGetErrorString", "GetFeatureString", "SqGetApiVersion"):
            getattr(lib, f).restype = ctypes.c_char_p
        lib.SqSetInfoOutput.argtypes = [ctypes.c_int, ctypes.c_bool, ctypes.c_char_p, ctypes.c_int]
        """
    ) + textwrap.dedent(body)
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    if library_path is not None:
        env["LD_LIBRARY_PATH"] = library_path
    out = subprocess.run([sys.executable, "-c", code, lib_path], cwd=cwd, env=env,
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError(out.stderr)
    return out.stdout


class TextsTest(unittest.TestCase):
    def setUp(self):
        self.lib = ctypes.CDLL(LIB)
        for f in ("SqGetErrorStateString", "SqGetErrorString", "GetFeatureString", "SqGetApiVersion"):
            getattr(self.lib, f).restype = ctypes.c_char_p

    def test_state_texts(self):
        for state, text in [(0, b" QZ_SUCCESS"), (-15, b" QZ_E_DEVICE_NOT_FOUND"),
                            (25, b" QZ_W_LOAD_DATAFUSELIB_ERROR"), (1, b" Unknow Error"),
                            (-30, b" Unknow Error"), (99, b" Unknow Error")]:
            self.assertEqual(self.lib.SqGetErrorStateString(state), text)
            self.assertEqual(self.lib.SqGetErrorString(state), text)

    def test_feature_names(self):
        for fid, text in [(1001, b"QZ_INT_FIRST_EXPOSURE"), (0, b"NULL"), (44, b""), (65, b"65"),
                          (-5, b"-5"), (50, b"50")]:
            self.assertEqual(self.lib.GetFeatureString(fid), text)

    def test_version(self):
        self.assertEqual(self.lib.SqGetApiVersion(), b"2.4.60,20251212")


class ExportsTest(unittest.TestCase):
    def test_only_c_interface_is_exported(self):
        out = subprocess.run(["nm", "-D", "--defined-only", LIB], capture_output=True, text=True,
                             check=True).stdout
        names = {line.split()[-1] for line in out.splitlines() if line.split()[1] in "TtWwDdBbRrVv"}
        self.assertEqual(names, EXPORTS)


class SwitchesTest(unittest.TestCase):
    def test_without_processing_library(self):
        tmp = tempfile.mkdtemp(prefix="camlink_capi_")
        try:
            lone = os.path.join(tmp, os.path.basename(LIB))
            shutil.copy(LIB, lone)
            out = run_child(lone, """
                on = ctypes.c_bool(True)
                print(lib.SqGetGpuEnable(ctypes.byref(on)), on.value, lib.SqSetParallelThread(2),
                      lib.SqSetLoadCv(True))
                """, tmp)
            self.assertEqual(out.splitlines()[-1].split(), ["25", "False", "25", "0"])
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class DatafuseBindingTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="camlink_capi_")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def log_after_set_info_output(self, lib_path, cwd=None, library_path=None):
        cwd = cwd or self.tmp
        shutil.rmtree(os.path.join(cwd, "logs"), ignore_errors=True)
        run_child(lib_path, 'lib.SqSetInfoOutput(0, False, b"logs", 0)\n', cwd, library_path)
        with open(os.path.join(cwd, "logs", "qz_camera.log"), "rb") as f:
            return f.read().decode()

    def lone_camlink(self):
        """A copy of Camlink in a folder of its own, without the processing library beside it."""
        folder = os.path.join(self.tmp, "lone")
        os.makedirs(folder, exist_ok=True)
        lone = os.path.join(folder, os.path.basename(LIB))
        shutil.copy(LIB, lone)
        return lone

    def test_library_only_in_the_current_directory_is_not_loaded(self):
        # Relative and empty entries of the library path name the current directory: never searched.
        work = os.path.join(self.tmp, "work")
        os.makedirs(work)
        shutil.copy(DATAFUSE, os.path.join(work, "libDatafuse.so"))
        lone = self.lone_camlink()
        for library_path in (None, ".", ":", "./", "nowhere:."):
            log = self.log_after_set_info_output(lone, work, library_path)
            self.assertIn("load DataFuse failed\n", log, library_path)
            self.assertNotIn("DataFuse version:", log, library_path)

    def test_library_on_the_library_path_is_loaded(self):
        found = os.path.join(self.tmp, "found")
        os.makedirs(found)
        shutil.copy(DATAFUSE, os.path.join(found, "libDatafuse.so"))
        lone = self.lone_camlink()
        # With a relative entry in the path, the absolute folders are still searched.
        for library_path in (found, ".:" + found):
            log = self.log_after_set_info_output(lone, library_path=library_path)
            self.assertIn("DataFuse version:1.0.0 Datafuse stand-in\n", log, library_path)

    def test_library_present_beside_camlink(self):
        log = self.log_after_set_info_output(LIB)
        self.assertRegex(log, r"\[W\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} [^\]]+\] \S+ \d+ api version:2\.4\.60,20251212\n")
        self.assertIn("api begin SqSetInfoOutput log_path:logs/qz_camera.log log_level:0\n", log)
        self.assertIn("DataFuse version:1.0.0 Datafuse stand-in\n", log)
        self.assertNotIn("load DataFuse failed", log)

    def test_library_missing(self):
        # A copy of Camlink in a folder without the processing library still loads and logs.
        lone = os.path.join(self.tmp, os.path.basename(LIB))
        shutil.copy(LIB, lone)
        log = self.log_after_set_info_output(lone)
        self.assertIn("api version:2.4.60,20251212\n", log)
        self.assertIn("load DataFuse failed\n", log)
        self.assertNotIn("DataFuse version:", log)

    def test_default_log_before_configuration_is_warnings_only(self):
        out = run_child(LIB, 'print(lib.SqLogEx(b"early-info", 0), lib.SqLog(b"early-warn"))\n', self.tmp)
        self.assertEqual(out.splitlines()[-1].split(), ["0", "0"])
        self.assertIn("WARNING [libqzcamera] USERLOG:early-warn", out)  # also on the standard output
        with open(os.path.join(self.tmp, "log", "qz_camera.log"), "rb") as f:
            log = f.read().decode()
        self.assertRegex(log, r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING \[libqzcamera\] USERLOG:early-warn\n")
        self.assertNotIn("early-info", log)


if __name__ == "__main__":
    unittest.main()
