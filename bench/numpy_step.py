"""The reference for stakka.VectorEnv's speed: the same step written in numpy over the transition
table of stakka.optimum(), as a user would write it without the module's batch.

A step looks up, for every game, the action played (an action outside the mask plays its
rotation's rightmost legal column), the next board code and the rows removed, draws the next
pieces, counts the landings and restarts the games at their last one (same-step), and builds the
same outputs as VectorEnv.step: the board (int8), code and piece (int64), reward, terminated,
truncated, and the infos action_mask (int8), rows, illegal_action, final_code and final_piece.
Its pieces come from numpy's generator, not the games' own streams: it is a reference for speed,
not for the games.
"""

import numpy as np

LANDINGS = 10000


class NumpyVectorStep:
    def __init__(self, num_envs, solution, seed=0):
        legal = solution["legal"]
        codes, pieces, actions = legal.shape
        width = actions // 4
        played = np.empty(legal.shape, dtype=np.int64)
        for rotation in range(4):
            columns = legal[:, :, rotation * width:(rotation + 1) * width]
            rightmost = width - 1 - np.argmax(columns[:, :, ::-1], axis=2)
            for column in range(width):
                played[:, :, rotation * width + column] = np.where(
                    columns[:, :, column], rotation * width + column, rotation * width + rightmost)
        index = np.indices(legal.shape)
        self.legal = legal
        self.next = solution["next"][index[0], index[1], played]
        self.rows = solution["rows"][index[0], index[1], played]
        bits = (np.arange(codes)[:, None] >> np.arange(2 * width)) & 1
        self.boards = np.zeros((codes, 4, width), dtype=np.int8)
        self.boards[:, 2:, :] = bits.reshape(codes, 2, width)
        self.masks = legal.astype(np.int8)
        self.pieces = pieces
        self.rng = np.random.default_rng(seed)
        self.n = num_envs
        self.code = np.zeros(num_envs, dtype=np.int64)
        self.piece = self.rng.integers(0, pieces, num_envs)
        self.landings = np.zeros(num_envs, dtype=np.int64)

    def step(self, actions):
        code, piece = self.code, self.piece
        illegal = ~self.legal[code, piece, actions]
        rows = self.rows[code, piece, actions]
        code = self.next[code, piece, actions]
        piece = self.rng.integers(0, self.pieces, self.n)
        self.landings += 1
        truncated = self.landings == LANDINGS
        final_code = np.where(truncated, code, -1)
        final_piece = np.where(truncated, piece, -1)
        if truncated.any():
            code[truncated] = 0
            piece[truncated] = self.rng.integers(0, self.pieces, int(truncated.sum()))
            self.landings[truncated] = 0
        self.code, self.piece = code, piece
        obs = {"board": self.boards[code], "code": code, "piece": piece}
        info = {"action_mask": self.masks[code, piece], "rows": rows, "illegal_action": illegal,
                "final_code": final_code, "final_piece": final_piece}
        return obs, -100.0 * rows, np.zeros(self.n, dtype=bool), truncated, info
