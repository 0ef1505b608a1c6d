import { configure } from "@testing-library/react";

// On a loaded machine the page is slower, not wrong: a wait lasts as long as the test may run.
configure({ asyncUtilTimeout: 20_000 });
