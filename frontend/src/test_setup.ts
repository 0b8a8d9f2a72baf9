import { configure } from "@testing-library/react";
import { TEST_WAIT_MS } from "./test_wait";
import { afterAll } from "vitest";

// Screen tests wait for dialogs and animations; on a loaded machine the default 1 s is too short.
configure({ asyncUtilTimeout: TEST_WAIT_MS });

// A closed dialog gives the focus back 100 ms later; let that happen before the file's
// environment is torn down, or the late timer fails the run.
afterAll(() => new Promise<void>((resolve) => setTimeout(resolve, 200)));
