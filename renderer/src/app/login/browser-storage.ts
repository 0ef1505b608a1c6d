/** Removes everything that the page has kept in the web view. */
export async function clearBrowserStorage() {
  localStorage.clear();
  sessionStorage.clear();
  const cacheNames = (await window.caches?.keys()) ?? [];
  await Promise.all(cacheNames.map((name) => caches.delete(name)));
  const databases = (await window.indexedDB?.databases?.()) ?? [];
  await Promise.all(databases.map(({ name }) => name && deleteDatabase(name)));
}

function deleteDatabase(name: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = resolve;
    request.onerror = () => reject(new Error("Browser database cleanup failed. Retry Factory Reset."));
    request.onblocked = () =>
      reject(new Error("Browser database is still open. Close other POS windows and retry Factory Reset."));
  });
}
