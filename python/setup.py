# SPDX-License-Identifier: MIT
"""The wheel's tag: the module is plain Python over ctypes, so it runs on any Python 3 and ties
itself to no interpreter's ABI, but the library inside belongs to one platform. That platform is
named by the build (bdist_wheel's plat_name, which scripts/wheel.sh writes into setup.cfg), since
the library is built elsewhere, often for another machine than this one."""

from setuptools import setup
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel


class NativeDistribution(Distribution):
    # A binary inside: installed as platform-specific (platlib), never as pure Python.
    def has_ext_modules(self):
        return True


class NativeWheel(bdist_wheel):
    def get_tag(self):
        if not self.plat_name_supplied:
            raise SystemExit("setup.py: name the library's platform (bdist_wheel --plat-name)")
        return self.python_tag, "none", self.plat_name.replace("-", "_").replace(".", "_")


setup(distclass=NativeDistribution, cmdclass={"bdist_wheel": NativeWheel})
