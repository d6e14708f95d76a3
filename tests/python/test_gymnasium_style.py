"""With gymnasium importable, Env subclasses gymnasium.Env and uses its spaces. gymnasium is not
packaged here, so a stand-in with the same structure (a Generic Env whose step raises, a spaces
module) takes its place in a child interpreter."""

import os
import subprocess
import sys
import textwrap

FAKE_GYMNASIUM = {
    "__init__.py": """
        from typing import Generic, TypeVar
        from . import spaces
        ObsType, ActType = TypeVar("ObsType"), TypeVar("ActType")

        class Env(Generic[ObsType, ActType]):
            metadata = {"render_modes": []}
            render_mode = None
            spec = None
            seeded_with = None

            def step(self, action):
                raise NotImplementedError

            def reset(self, *, seed=None, options=None):
                if seed is not None:
                    self.seeded_with = seed

            def close(self):
                pass
    """,
    "spaces.py": """
        class Space:
            def __init__(self, *args, **kwargs):
                self.args = args

        class Discrete(Space): pass
        class MultiBinary(Space): pass
        class MultiDiscrete(Space): pass

        class Dict(Space):
            def __init__(self, spaces):
                self.spaces = spaces
    """,
}

CHECK = """
import gymnasium, stakka
env = stakka.Env()
assert isinstance(env, gymnasium.Env) and isinstance(env.action_space, gymnasium.spaces.Discrete)
assert isinstance(env.observation_space.spaces["board"], gymnasium.spaces.MultiBinary)
obs, info = env.reset(seed=8)
assert env.seeded_with == 8
obs, reward, terminated, truncated, info = env.step(0)
assert env.landings == 1 and reward <= 0
vec = stakka.VectorEnv(2, seed=1)
assert isinstance(vec.action_space, gymnasium.spaces.MultiDiscrete)
print("gymnasium-style ok")
"""


def test_env_is_a_gymnasium_env_when_gymnasium_is_importable(tmp_path):
    package = tmp_path / "gymnasium"
    package.mkdir()
    for name, text in FAKE_GYMNASIUM.items():
        (package / name).write_text(textwrap.dedent(text))
    path = os.pathsep.join([str(tmp_path), os.environ.get("PYTHONPATH", "")])
    result = subprocess.run([sys.executable, "-c", CHECK], capture_output=True, text=True,
                            env={**os.environ, "PYTHONPATH": path}, timeout=60)
    assert result.returncode == 0, result.stderr
    assert "gymnasium-style ok" in result.stdout
