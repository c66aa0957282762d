// Imported first by tests that need local time to have daylight-saving days (and the same zone for
// every formatter made when the page modules load).
process.env.TZ = 'Europe/Berlin';
