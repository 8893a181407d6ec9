import os
import pathlib

import pytest

import pillow_wpg  # noqa: F401  (registers the plugin)


@pytest.fixture(scope="session")
def samples():
    """The shared sample files, or a skip when the folder is not there."""
    folder = pathlib.Path(os.environ.get("WPG_SAMPLES_DIR", ""))
    if not os.environ.get("WPG_SAMPLES_DIR") or not folder.is_dir():
        pytest.skip("the shared samples folder is not present (WPG_SAMPLES_DIR)")
    return folder
