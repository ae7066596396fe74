"""The stand-in exports exactly its entry points; the lacking variant exactly those but the omitted ones."""
import subprocess
import sys

# The table of the processing library: 35 names.
TABLE = set("""
ApplyConvertColor ApplyDepthToZ ApplyFilter ApplyRgbD ApplyRgbDSparse ApplyRgbtoD ApplyRoiAndBinning ApplyUndistort
GetDstImage GetExtrinsic GetExtrinsicParameters GetGpuEnable GetImageSize GetIntrinsic GetIntrinsicGeneric
GetLibVersion InitIntriFromJsonString InitRgbIntriMat InitRgbIntriMatWithdistortModel InitRoiAndBinning
InitW5Params_JsonString InitTofIntriMat InitTofIntriMatWithdistortModel JpegToImage ReleaseHandle RotateImage
SaveImage SetEnableGpu SetLoadOpenCV SetLogCallback SetLogPath SetParallelThread SetSrcImage W5DepthtoZ
W5GetPointCloud
""".split())


def exported(lib):
    out = subprocess.run(["nm", "-D", "--defined-only", lib], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def main():
    full, lacking, names, omitted = sys.argv[1], sys.argv[2], set(sys.argv[3].split()), set(sys.argv[4].split())
    faults = []
    if len(TABLE) != 35 or names != TABLE:
        faults.append("build list differs from the table: %s" % sorted(names ^ TABLE))
    got = exported(full)
    if got != TABLE:
        faults.append("%s: extra %s, missing %s" % (full, sorted(got - TABLE), sorted(TABLE - got)))
    got = exported(lacking)
    if not omitted or got != TABLE - omitted:
        faults.append("%s: extra %s, missing %s" % (lacking, sorted(got - (TABLE - omitted)),
                                                     sorted((TABLE - omitted) - got)))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
