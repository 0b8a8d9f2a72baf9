// The program's version. Its one source is the front end's package.json, which the native
// build reads as well.
import { version } from "../../package.json";

export const APP_VERSION: string = version;
