const build = import.meta.env;

/** The maker's contacts, set when the page is built. One that is not set is not shown. */
export const support = {
  website: (build.VITE_SUPPORT_WEBSITE ?? "") as string,
  email: (build.VITE_SUPPORT_EMAIL ?? "") as string,
  phone: (build.VITE_SUPPORT_PHONE ?? "") as string,
};

/** The web site as people write it, without its scheme. */
export const websiteName = support.website.replace(/^https?:\/\/|\/$/g, "");
