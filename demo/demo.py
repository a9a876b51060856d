"""What the system can show so far: the development kernel is built and in place."""
import pathlib

kernel = pathlib.Path(__file__).resolve().parent.parent / "build" / "zr" / "zrvu.dll"
print("development kernel:", kernel, "(present)" if kernel.exists() else "(not built yet)")
