-- Brings a results journal made by journal-postgresql.sql for schema 1 up to
-- schema 2 (lessons served from the teacher's computer). An administrator runs
-- it once, as the owner of the database:
--     psql -d uchebnaya_sistema -v ON_ERROR_STOP=1 -f journal-postgresql-2.sql
BEGIN;
ALTER TABLE attempts ADD COLUMN lesson TEXT;
ALTER TABLE attempts ADD COLUMN in_progress INTEGER NOT NULL DEFAULT 0 CHECK (in_progress IN (0, 1));
CREATE INDEX attempts_in_lesson ON attempts (lesson, in_progress);
GRANT INSERT, UPDATE ON attempts TO uch_teachers;
GRANT INSERT ON answers TO uch_teachers;
DELETE FROM schema_version;
INSERT INTO schema_version (version) VALUES (2);
COMMIT;
