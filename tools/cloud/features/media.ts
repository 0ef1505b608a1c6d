// Product pictures. They are served from the origin's root, and to anyone.
import { Reply, type Route, refuse } from "../router";
import { drawSamplePicture } from "../samples/pictures";
import { type CloudState, featureState } from "../state";

const filesOf = featureState<Record<string, { type: string; base64: string }>>("media", () => ({}));

/** Stores a picture and gives the path under which it is served. */
export function saveMedia(state: CloudState, name: string, type: string, bytes: Buffer) {
  filesOf(state)[name] = { type, base64: bytes.toString("base64") };
  return `/media/${encodeURIComponent(name)}`;
}

const picture = (type: string, bytes: Buffer) => new Reply(200, bytes, { "content-type": type });

export const mediaRoutes: Route[] = [
  {
    method: "GET",
    path: "/media/samples/:name",
    handle: ({ params }) =>
      picture("image/png", drawSamplePicture(params.name) ?? refuse(404, "No such picture")),
  },
  {
    method: "GET",
    path: "/media/:name",
    handle: ({ state, params }) => {
      const file = filesOf(state)[params.name] ?? refuse(404, "No such picture");
      return picture(file.type, Buffer.from(file.base64, "base64"));
    },
  },
];
